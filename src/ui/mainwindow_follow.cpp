// The window's following: the capture converted again each time the game adds to it, on a thread
// of its own, its meter shown until Stop.
#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <functional>
#include <set>

#include "run/follow.h"
#include "run/watch.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_internal.h"

namespace tavrix {

using namespace window;

namespace {

// Hands each update of the follower's thread over to the window's.
class TWindowListener : public TFollowListener {
 public:
  // The listener keeps its own copy of the callable, and each queued call copies it again.
  explicit TWindowListener(TForm1* window,
                           std::function<void(QStringList, std::uint64_t, QString)> hand)
      : window_(window), hand_(std::move(hand)) {}
  // Runs on the follower's thread, so it touches no widget: it turns the update into Qt strings
  // and posts them to the window. A converted update carries meter lines and an empty failure; a
  // failed one carries its message and no lines.
  void Updated(const TFollowUpdate& update) override {
    QStringList meter;
    if (update.Outcome.Converted) {
      for (const std::string& line : MeterLines(update.Meter))
        meter << QString::fromStdString(line);
    }
    const QString failure =
        update.Outcome.Converted ? QString() : QString::fromLocal8Bit(update.Outcome.Message);
    // The queued lambda holds copies and not the listener, so it can still run after FollowEnded
    // has destroyed the listener. With the window as its context, it runs on the window's thread.
    QMetaObject::invokeMethod(
        window_,
        [hand = hand_, meter, number = update.Number, failure] { hand(meter, number, failure); },
        Qt::QueuedConnection);
  }
  // A warning travels the same way as a failure, with no meter lines and the number 0, so Followed
  // shows its text under the notices.
  void Warned(const std::string& message) override {
    QMetaObject::invokeMethod(
        window_, [hand = hand_, text = QString::fromLocal8Bit(message)] { hand({}, 0, text); },
        Qt::QueuedConnection);
  }

 private:
  TForm1* window_;
  std::function<void(QStringList, std::uint64_t, QString)> hand_;
};

}  // namespace

void TForm1::StartFollowing(const TRequest& asked) {
  TRequest request = asked;
  request.Progress = nullptr;
  request.WriteBehind = false;
  followed_ = QFileInfo(FromPath(request.Capture)).fileName();
  watch_ = MakeFileWatch();
  follower_ = std::make_unique<TFollower>(request, TFileSystem::Real(), *watch_);
  listener_ = std::make_unique<TWindowListener>(
      this, [this](const QStringList& meter, std::uint64_t number, const QString& failure) {
        Followed(meter, number, failure);
      });
  // The thread reaches the follower and the listener through the window's members, so both are set
  // before it starts and must stay until it has finished.
  followThread_ = QThread::create([this] {
    const TFollowResult result = follower_->Run(*listener_);
    followEnd_ = static_cast<int>(result.End);
  });
  // Connected before the start, so that even a run that ends at once is noticed. The window is the
  // receiver, so FollowEnded runs on the window's thread, where it may read followEnd_.
  connect(followThread_, &QThread::finished, this, &TForm1::FollowEnded);
  HoldWhileFollowing(true);
  Meter->setText(tr("Following %1...").arg(followed_));
  Meter->show();
  followThread_->start();
}

void TForm1::Followed(const QStringList& meter, std::uint64_t number, const QString& failure) {
  if (!Following()) return;
  // A failure leaves the last good meter standing.
  if (!failure.isEmpty()) {
    Notices->setText(failure);
    Notices->show();
    return;
  }
  if (meter.isEmpty()) return;
  Meter->setText(meter.join(u'\n'));
  StatusLine->setText(tr("Following %1: %2 conversions").arg(followed_).arg(number));
}

void TForm1::FollowEnded() {
  if (!followThread_) return;
  followThread_->deleteLater();
  followThread_ = nullptr;
  // The follower goes before the listener and the watch it was given.
  follower_.reset();
  listener_.reset();
  watch_.reset();
  HoldWhileFollowing(false);
  // Captures given meanwhile come next.
  if (!queue_.isEmpty()) QTimer::singleShot(0, this, [this] { Convert(QStringList()); });
  switch (static_cast<TFollowEnd>(followEnd_)) {
    case TFollowEnd::Removed:
      StatusLine->setText(tr("%1 was removed: following ends").arg(followed_));
      break;
    case TFollowEnd::Failed:
      StatusLine->setText(tr("Following %1 ended: its conversion failed").arg(followed_));
      break;
    case TFollowEnd::Stopped:
      StatusLine->setText(tr("Stopped following %1").arg(followed_));
      break;
  }
}

void TForm1::HoldWhileFollowing(bool held) {
  const std::set<QWidget*> free = {StopFollowing, OpenDocument, ShowFolder,
                                   Exit,          CopyPost,     PostNumber};
  for (QWidget* control : findChildren<QWidget*>()) {
    if (free.count(control) || control == CancelRun || control == Progress) continue;
    if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
        qobject_cast<QLineEdit*>(control) || qobject_cast<QSpinBox*>(control)) {
      // A control without the property counts as active. One whose property is false stays
      // disabled when the hold ends, so releasing does not enable options that do nothing for the
      // chosen form.
      const QVariant active = control->property("active");
      control->setEnabled(!held && (!active.isValid() || active.toBool()));
    }
  }
  StopFollowing->setVisible(held);
  StopFollowing->setEnabled(held);
  if (held) StopFollowing->setFocus();
  // Again comes back only when there is a last batch to repeat.
  Again->setVisible(!held && !lastBatch_.isEmpty());
}

}  // namespace tavrix
