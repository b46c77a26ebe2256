// The I/O floor of a conversion: reads the capture by the converter's own line rules and writes
// every line behind one fixed colour tag, ended by CR LF. No converter can do less per line.
//
//   tavrix_floor CAPTURE OUTPUT
#include <cstdio>
#include <exception>
#include <string>

#include "text/textfile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tavrix_floor CAPTURE OUTPUT\n", stderr);
    return 2;
  }
  try {
    tavrix::TTextInput in(tavrix::TFileSystem::Real());
    tavrix::TTextOutput out(tavrix::TFileSystem::Real());
    in.Open(argv[1]);
    out.Create(argv[2]);
    constexpr std::string_view kTag = "<font size=\"2\" color=\"#C0C0C0\">";
    std::string line;
    while (!in.AtEnd()) {
      in.ReadLine(line);
      out.WriteText(kTag);
      out.WriteLine(line);
    }
    out.Close();
    in.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrix_floor: %s\n", e.what());
    return 1;
  }
  return 0;
}
