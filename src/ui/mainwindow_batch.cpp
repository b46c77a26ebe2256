// The window's batch: the captures converted one after the other, each run on a thread of its
// own while the window is held, what each run tells, and the fights of the last capture to pick
// one from.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "text/paths.h"
#include "ui/cancellablefs.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_internal.h"

namespace tavrix {

using namespace window;

namespace {

constexpr char kCaptureTitle[] = "Choose a capture to convert";
constexpr char kCaptureFilter[] =
    "Captures (*.txt *.cap *.log *.ans)|*.txt;*.cap;*.log;*.ans|All files (*)|*";

// One record of a CSV file, RFC 4180: fields in double quotes may hold commas and quotes.
QStringList CsvFields(const QString& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
        field += c;
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  return fields << field;
}

// Where a capture's documents go: beside it, or into the folder chosen.
std::string Beside(const std::string& name, const QString& folder) {
  if (folder.isEmpty() || name.empty()) return name;
  return ToPath(QDir(folder).filePath(QFileInfo(FromPath(name)).fileName()));
}

}  // namespace

std::vector<TFightRow> FightsOfReport(const QByteArray& report, TReportForm form) {
  std::vector<TFightRow> fights;
  if (form == TReportForm::Json) {
    for (const QJsonValue& value : QJsonDocument::fromJson(report).object()["fights"].toArray()) {
      const QJsonObject fight = value.toObject();
      TFightRow row;
      row.Number = static_cast<std::uint64_t>(fight["number"].toInteger());
      row.FirstLine = static_cast<std::uint64_t>(fight["first_line"].toInteger());
      row.Experience = fight["experience"].toInteger();
      for (const QJsonValue& player : fight["players"].toArray()) {
        row.Damage += player.toObject()["total_damage"].toInteger();
      }
      fights.push_back(row);
    }
    return fights;
  }
  // A row per player per fight, the fight's own columns first.
  const QStringList lines = QString::fromUtf8(report).split(QStringLiteral("\r\n"));
  if (lines.isEmpty()) return fights;
  const QStringList header = CsvFields(lines.front());
  const qsizetype damage = header.indexOf(QStringLiteral("total_damage"));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines[i].isEmpty()) break;  // the players' table ends; the report's others follow it
    const QStringList fields = CsvFields(lines[i]);
    if (fields.size() != header.size() || fields[0] != u"fight") continue;
    const std::uint64_t number = fields[1].toULongLong();
    if (fights.empty() || fights.back().Number != number) {
      TFightRow row;
      row.Number = number;
      row.FirstLine = fields[2].toULongLong();
      row.Experience = fields[5].toLongLong();
      fights.push_back(row);
    }
    if (damage >= 0) fights.back().Damage += fields[damage].toLongLong();
  }
  return fights;
}

void TForm1::convertClick() {
  OpenDialog1->Title = QString::fromLatin1(kCaptureTitle);
  OpenDialog1->Filter = QString::fromLatin1(kCaptureFilter);
  OpenDialog1->InitialDir = lastFolder_;
  OpenDialog1->ShowHidden = false;
  if (!OpenDialog1->Execute(this)) return;
  Convert(OpenDialog1->FileName);
}

void TForm1::Convert(const QString& capture) { Convert(QStringList{capture}); }

void TForm1::Convert(const QStringList& captures) {
  for (const QString& path : captures) {
    // A relative path is the working folder's now: a dialog may change it later.
    if (!path.isEmpty()) queue_ << QFileInfo(path).absoluteFilePath();
  }
  if (Busy() || Following() || queue_.isEmpty()) return;
  OfferStarterRules();
  batch_ = queue_;
  lastBatch_ = queue_;
  queue_.clear();
  failures_.clear();
  batchNotices_.clear();
  written_count_ = 0;
  Start();
}

void TForm1::Start() {
  const QString path = batch_.front();
  const std::string capture = ToPath(path);
  const bool alone = lastBatch_.size() == 1;
  const QString name = alone ? QString() : QFileInfo(path).fileName() + ": ";
  auto fail = [&](const QString& text, TMessenger::TKind kind) {
    failures_ << path + ": " + text;
    batchNotices_ << name + text;
    if (alone) {
      Say(path + ": " + text);
      messenger_->Show(this, kind,
                       kind == TMessenger::TKind::Error ? QApplication::applicationDisplayName()
                                                        : tr("Information"),
                       text);
    }
    batch_.removeFirst();
    if (!batch_.isEmpty()) return Start();
    if (!alone) Finished();
  };
  lastFolder_ = QFileInfo(path).absolutePath();
  Save();
  AddRecent(path);
  if (Refuses(capture)) return fail(QString::fromLatin1(kRefusal), TMessenger::TKind::Information);

  request_ = TRequest();
  request_.Capture = capture;
  request_.RuleFolder = RuleFolder();
  const std::string wrong = ApplyValues(request_, [this](const TControl& c) { return Value(c); });
  if (!wrong.empty()) return fail(QString::fromStdString(wrong), TMessenger::TKind::Error);
  const std::string tag = request_.Excerpt.NameTag();
  if (request_.Options.Explain) {
    // The explanation is a file of its own, named as the HTML document is with "explain.tsv" in
    // the place of "html", as the web page names it.
    request_.Output = DocumentName(capture, TForm::Html, tag);
    request_.Output.replace(request_.Output.size() - 4, 4, "explain.tsv");
    request_.Report = TReportForm::None;
  } else {
    request_.Output = DocumentName(capture, request_.Options.Form, tag);
  }
  const QString folder = OutputFolder->text().trimmed();
  request_.Output = Beside(request_.Output, folder);
  if (request_.Report != TReportForm::None) {
    request_.ReportPath = Beside(ReportName(capture, "", request_.Report, tag), folder);
  }
  // A folder the documents cannot go into is told of as such, not as a capture that cannot be
  // read.
  const QString into = QFileInfo(FromPath(request_.Output)).absolutePath();
  if (QFileInfo(into).isDir() && ::access(QFile::encodeName(into).constData(), W_OK) != 0) {
    return fail(
        tr("the folder %1 cannot be written to: choose another one under \"Documents go to\"")
            .arg(into),
        TMessenger::TKind::Error);
  }
  asked_ = request_;
  // The fights of a whole capture come from its session report: one of the run's own when the
  // user asked for none.
  figures_.reset();
  if (request_.Excerpt.Whole() && !request_.Options.Explain &&
      request_.Report == TReportForm::None) {
    figures_ = std::make_unique<QTemporaryDir>();
    if (figures_->isValid()) {
      request_.Report = TReportForm::Json;
      request_.ReportPath = ToPath(figures_->filePath(QStringLiteral("figures.report.json")));
    }
  }
  request_.Progress = &progress_;
  // The window converts through the system's own files, which may be written from two threads.
  request_.WriteBehind = true;
  progress_.BytesRead = 0;
  progress_.Cancel = false;
  struct stat info;
  size_ = ::stat(capture.c_str(), &info) == 0 && S_ISREG(info.st_mode)
              ? static_cast<std::uint64_t>(info.st_size)
              : 0;

  // The run takes the window's thread only to report; the window keeps repainting meanwhile.
  Hold(true);
  SetBusyCursor(true);
  if (!alone) {
    StatusLine->setText(tr("Converting %1 (%2 of %3)...")
                            .arg(QFileInfo(path).fileName())
                            .arg(lastBatch_.size() - batch_.size() + 1)
                            .arg(lastBatch_.size()));
  }
  worker_ = QThread::create([this] { outcome_ = tavrix::Convert(request_, *files_); });
  connect(worker_, &QThread::finished, this, &TForm1::Finished);
  worker_->start();
}

void TForm1::Finished() {
  const bool ran = worker_ != nullptr;
  if (ran) {
    worker_->deleteLater();
    worker_ = nullptr;
    SetBusyCursor(false);
    Hold(false);
  }
  const bool alone = lastBatch_.size() == 1;
  const QString capture = FromPath(request_.Capture);
  const QString name = alone ? QString() : QFileInfo(capture).fileName() + ": ";
  const QString document = FromPath(request_.Output);
  QStringList notices;
  bool cancelled = false;
  if (ran) {
    batch_.removeFirst();
    if (!rulesNotice_.isEmpty()) {
      notices << rulesNotice_;
      rulesNotice_.clear();
    }
    // A run whose wait for a FIFO was given up fails; it was cancelled all the same.
    cancelled = outcome_.Cancelled || (!outcome_.Converted && progress_.Cancel.load());
    if (outcome_.Converted) {
      ++written_count_;
      if (!alone) notices << name + "wrote " + document;
      // What the command line warns of, the window says under the status line.
      const bool figuresOnly = figures_ != nullptr;
      if (!request_.ReportPath.empty() && !figuresOnly) {
        notices << name + "Wrote its session report, " + FromPath(request_.ReportPath);
      }
      if (outcome_.NoRuleFile) {
        notices << name + "No data.txt or QVZdata.txt in " + FromPath(request_.RuleFolder) +
                       ": lines get the built-in recognitions only (\"More\", \"Set up the "
                       "starter rules...\" puts the starter rules there)";
      }
      if (outcome_.EndMarkAt) {
        notices << name + "The end-of-file mark (byte 26) at offset " +
                       QString::number(*outcome_.EndMarkAt) +
                       " ends the conversion; the bytes after it are not converted";
      }
      if (outcome_.NoLineFeed) {
        notices << name +
                       "The capture was read as a terminal stream whose first 64 KB hold CRs but "
                       "no LF, so its lines are one; reading it as text makes each CR end a line";
      }
      if (outcome_.UnlistedCasters) {
        notices << name + FromUtf8(tavrix::UnlistedCastersText(*outcome_.UnlistedCasters));
      }
      if (outcome_.LoginScreen) {
        notices << name + QStringLiteral(
                              "Lines %1-%2 hold the login screen (User-ID); login "
                              "under \"Leave out\", or \"Private\", leaves them out")
                              .arg(outcome_.LoginScreen->First)
                              .arg(outcome_.LoginScreen->Last);
      }
      if (request_.Excerpt.Whole() && !request_.ReportPath.empty()) {
        QFile report(FromPath(request_.ReportPath));
        if (report.open(QIODevice::ReadOnly)) {
          ShowFights(FightsOfReport(report.readAll(), request_.Report));
        }
      }
    } else if (!cancelled) {
      const QString failure = QString::fromLocal8Bit(outcome_.Message);
      failures_ << capture + ": " + failure;
      notices << name + failure;
    }
    figures_.reset();
    batchNotices_ << notices;
  }
  if (cancelled) {
    queue_.clear();
    batch_.clear();
  }
  if (!batch_.isEmpty()) return Start();
  // Captures given while the batch ran come next.
  if (!queue_.isEmpty()) QTimer::singleShot(0, this, [this] { Convert(QStringList()); });

  if (alone) {
    if (cancelled) return Say(tr("Cancelled: nothing was written"));
    if (outcome_.Converted && ran) {
      Say("Wrote " + document, document, notices);
      LeaveOutLogin->setVisible(outcome_.LoginScreen.has_value());
      ShowDocument(document, request_.Options.Explain ? TForm::Html : request_.Options.Form);
      if (Follow->isChecked() && !request_.Options.Explain) StartFollowing(asked_);
      return;
    }
    if (!ran) return;  // refused or not started: said already
    const QString failure = failures_.back();
    Say(failure);
    // Reported as every failure of the program is: under its title, with the error icon.
    messenger_->Show(this, TMessenger::TKind::Error, QApplication::applicationDisplayName(),
                     failure);
    return;
  }
  const QString summary =
      cancelled
          ? tr("Cancelled after %1 of %2 captures").arg(written_count_).arg(lastBatch_.size())
          : tr("Wrote %1 documents of %2 captures").arg(written_count_).arg(lastBatch_.size());
  Say(summary, written_count_ > 0 && outcome_.Converted ? FromPath(request_.Output) : QString(),
      batchNotices_);
  if (!failures_.isEmpty()) {
    messenger_->Show(this, TMessenger::TKind::Error, QApplication::applicationDisplayName(),
                     failures_.join(u'\n'));
  }
}

void TForm1::ShowFights(const std::vector<TFightRow>& fights) {
  Fights->clear();
  Fights->addItem(fights.empty() ? tr("The whole capture (it has no fights)")
                                 : tr("The whole capture"));
  // A capture of thousands of fights lists its first ones; the others are asked for by number.
  constexpr std::size_t kMostListed = 500;
  for (const TFightRow& fight : fights) {
    if (static_cast<std::size_t>(Fights->count()) > kMostListed) {
      Fights->addItem(tr("and %1 more: type the number under \"Only the fights\"")
                          .arg(fights.size() - kMostListed));
      break;
    }
    Fights->addItem(tr("Fight %1: line %2, %3 damage, %4 experience")
                        .arg(fight.Number)
                        .arg(fight.FirstLine)
                        .arg(fight.Damage)
                        .arg(fight.Experience),
                    QString::number(fight.Number));
  }
}

void TForm1::PickFight(int index) {
  auto* fight = qobject_cast<QLineEdit*>(Control("fight"));
  if (!fight) return;
  fight->setText(index > 0 ? Fights->itemData(index).toString() : QString());
  if (auto* lines = qobject_cast<QLineEdit*>(Control("lines"))) lines->clear();
  if (auto* summary = qobject_cast<QCheckBox*>(Control("summary"))) summary->setChecked(false);
  if (!lastBatch_.isEmpty()) Convert(lastBatch_.front());
}

void TForm1::Hold(bool held) {
  for (QWidget* control : findChildren<QWidget*>()) {
    if (control == CancelRun || control == Progress || !control->isWidgetType()) continue;
    if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
        qobject_cast<QLineEdit*>(control) || qobject_cast<QSpinBox*>(control)) {
      const QVariant active = control->property("active");
      control->setEnabled(!held && (!active.isValid() || active.toBool()));
    }
  }
  setAcceptDrops(true);
  if (held) {
    for (QWidget* hidden :
         {static_cast<QWidget*>(OpenDocument), static_cast<QWidget*>(ShowFolder),
          static_cast<QWidget*>(Again), static_cast<QWidget*>(CopyPost),
          static_cast<QWidget*>(PostNumber), static_cast<QWidget*>(LeaveOutLogin)}) {
      hidden->hide();
    }
    Progress->setValue(0);
    Progress->show();
    CancelRun->show();
    CancelRun->setEnabled(true);
    CancelRun->setFocus();
    StatusLine->setText(tr("Converting..."));
    Notices->clear();
    ticker_->start();
  } else {
    ticker_->stop();
    Progress->hide();
    CancelRun->hide();
    convert->setFocus();
  }
}

}  // namespace tavrix
