#include "stats/combatants.h"

#include "text/failure.h"

namespace tavrix {

void player_var::OutOfRange() { throw TRangeError(); }

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) throw TOverflowError();
  return sum;
}

std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  std::int32_t product;
  if (__builtin_mul_overflow(a, b, &product)) throw TOverflowError();
  return product;
}

void AddTo(std::int32_t& counter, std::int32_t amount) { counter = CheckedAdd(counter, amount); }

}  // namespace tavrix
