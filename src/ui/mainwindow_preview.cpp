// The window's preview of the document written last, and its posts or messages to copy one at a
// time.
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextBrowser>

#include "ui/mainwindow.h"

namespace tavrix {

namespace {

// How much of a document the preview shows, and the largest whose posts are offered to copy.
constexpr qint64 kPreviewBytes = 256 * 1024;
constexpr qint64 kPostsBytes = 16 * 1024 * 1024;

// A document's text: the new forms write UTF-8, the classic ones the capture's own bytes.
QString Decode(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  return text.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : text;
}

// Discord's messages as they show there: the colours of their SGR sequences, on its dark ground.
QString DiscordHtml(const QString& text) {
  static const QRegularExpression kSgr(QStringLiteral("\x1b\\[([0-9;]*)m"));
  static const char* const kColours[] = {"#8e9297", "#dc322f", "#859900", "#b58900",
                                         "#268bd2", "#d33682", "#2aa198", "#ffffff"};
  QString html = QStringLiteral("<pre style=\"background:#2f3136;color:#dcddde\">");
  qsizetype at = 0;
  bool open = false;
  auto close = [&] {
    if (open) html += QStringLiteral("</span>");
    open = false;
  };
  for (auto match = kSgr.globalMatch(text); match.hasNext();) {
    const QRegularExpressionMatch sgr = match.next();
    html += text.mid(at, sgr.capturedStart() - at).toHtmlEscaped();
    at = sgr.capturedEnd();
    close();
    QString style;
    for (const QString& code : sgr.captured(1).split(u';', Qt::SkipEmptyParts)) {
      const int n = code.toInt();
      if (n == 1) style += QStringLiteral("font-weight:bold;");
      if (n >= 30 && n <= 37) style += QStringLiteral("color:") + kColours[n - 30] + u';';
    }
    if (!style.isEmpty()) {
      html += "<span style=\"" + style + "\">";
      open = true;
    }
  }
  html += text.mid(at).toHtmlEscaped();
  close();
  return html + QStringLiteral("</pre>");
}

}  // namespace

QStringList PostsOf(const QString& document, TForm form) {
  // Each message is a code block, an empty line between two; each post of several starts with
  // its part line, which no line of the game text can be.
  if (form == TForm::Discord) {
    return document.split(QRegularExpression(QStringLiteral("\n\n(?=```ansi\n)")));
  }
  if (form == TForm::BBCode) {
    return document.split(
        QRegularExpression(QStringLiteral("\n(?=\\[b\\]Part \\d+/\\d+\\[/b\\]\n)")));
  }
  return {document};
}

void TForm1::ShowDocument(const QString& path, TForm form) {
  QFile file(path);
  posts_.clear();
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) {
    const bool posts = form == TForm::BBCode || form == TForm::Discord;
    bytes = file.read(posts && file.size() <= kPostsBytes ? kPostsBytes : kPreviewBytes);
    if (posts && file.size() <= kPostsBytes) posts_ = PostsOf(Decode(bytes), form);
  }
  const QByteArray shown = bytes.left(kPreviewBytes);
  if (path.endsWith(QStringLiteral(".html"))) {
    Preview->setHtml(Decode(shown));
  } else if (form == TForm::Discord) {
    Preview->setHtml(DiscordHtml(Decode(shown)));
  } else {
    Preview->setPlainText(Decode(shown));
  }
  Preview->setVisible(file.isOpen());
  const QString what = form == TForm::Discord ? tr("message") : tr("post");
  CopyPost->setText(form == TForm::Discord ? tr("Copy message") : tr("Copy post"));
  CopyPost->setToolTip(tr("Copies one %1 at a time, then moves on to the next").arg(what));
  PostNumber->setRange(1, std::max<int>(1, static_cast<int>(posts_.size())));
  PostNumber->setValue(1);
  PostNumber->setSuffix(tr(" of %1").arg(posts_.size()));
  CopyPost->setVisible(!posts_.isEmpty());
  PostNumber->setVisible(posts_.size() > 1);
}

}  // namespace tavrix
