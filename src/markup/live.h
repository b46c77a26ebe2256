// What the page of a capture being followed adds to its head: it reloads itself every two
// seconds where a browser shows it from the disk (which lets no page read itself again), and
// keeps the reader's place over the reloads: a reader at the end stays at the end, one who
// scrolled up stays where they are.
#pragma once

#include <string_view>

namespace tavrix {

std::string_view LiveHead();

}  // namespace tavrix
