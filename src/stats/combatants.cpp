#include "stats/combatants.h"

#include "text/failure.h"

namespace tavrix {

void player_var::OutOfRange() { throw TRangeError(); }

std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) throw TOverflowError();
  return sum;
}

std::int64_t CheckedMul(std::int64_t a, std::int64_t b) {
  std::int64_t product;
  if (__builtin_mul_overflow(a, b, &product)) throw TOverflowError();
  return product;
}

void AddTo(std::int64_t& counter, std::int64_t amount) { counter = CheckedAdd(counter, amount); }

}  // namespace tavrix
