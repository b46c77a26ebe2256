// What a run needs of the program that starts it: the window, or the command line.
#pragma once

#include <optional>
#include <string>

namespace tavrix {

class TConverterHost {
 public:
  virtual ~TConverterHost() = default;

  // Asks for the capture to convert; nothing when the user cancels. The filter alternates
  // descriptions and masks, separated by "|".
  virtual std::optional<std::string> ChooseCaptureFile(const std::string& filter,
                                                       const std::string& initialDir) = 0;
  // Tells the user why the chosen file is not converted.
  virtual void ShowRefusal(const std::string& message) = 0;
  virtual void SetBusyCursor(bool on) = 0;

  // The folder that holds "data.txt" and "QVZdata.txt".
  virtual std::string RuleFolder() = 0;
  // Where the document goes, given the name derived from the capture; "-" is standard output.
  virtual std::string OutputPath(const std::string& derived) { return derived; }
};

}  // namespace tavrix
