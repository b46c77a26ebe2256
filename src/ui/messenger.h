// The window's message boxes, behind one seam so that tests can record them instead.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tavrix {

class TMessenger {
 public:
  enum class TKind { Information, Error };

  virtual ~TMessenger() = default;

  // Shows the text with a single OK button and returns once the user has closed it.
  virtual void Show(QWidget* parent, TKind kind, const QString& title, const QString& text) = 0;

  // Asks for a line of text, with OK and Cancel, and returns once the user has answered: the
  // text given, or none when the user cancelled.
  virtual std::optional<QString> Ask(QWidget* parent, const QString& title, const QString& text,
                                     const QString& initial) = 0;

  // The messenger that shows real message boxes.
  static TMessenger& Default();
};

}  // namespace tavrix
