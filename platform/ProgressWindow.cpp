/*
 * Shows how far a long run has got and passes on the user's wish to stop it. The setters store
 * their values in Impl and call apply, which copies them into the widgets once the dialog exists;
 * show builds the dialog when there is none. The button, Esc, the close box and closes of other
 * windows all end in the one stop callback, and none of them closes the dialog. Impl filters the
 * application's events from construction to destruction, whether or not the dialog is visible.
 */
#include "platform/ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {

// Esc and the close box ask to stop; only the end of the run closes it.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget* parent, std::function<void()> stop) : QDialog(parent), stop_(std::move(stop)) {}
    // QDialog sends Esc here; as the base method is not called, the dialog stays open.
    void reject() override { stop_(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        stop_();
    }

private:
    std::function<void()> stop_;
};

QLabel* NamedLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so that a file name holding something like <b> is shown as it is and not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// A QObject so that it can be installed as an event filter on the application.
struct ProgressWindow::Impl : QObject {
    explicit Impl(std::function<void()> s) : stop(std::move(s)) {}

    std::function<void()> stop;
    QString title, job, file, speed, remaining;
    int percent = -1;
    bool stopping = false;
    // Owned; the QPointer knows when the parent took it along.
    QPointer<ProgressDialog> dialog;
    QLabel* lblJob = nullptr;
    QLabel* lblFile = nullptr;
    QProgressBar* prgProgress = nullptr;
    QLabel* lblSpeed = nullptr;
    QLabel* lblRemain = nullptr;
    QPushButton* cmdCancel = nullptr;
    // Windows whose close was held back; the QPointers turn null if one is destroyed before the
    // run ends.
    QList<QPointer<QWidget>> heldCloses;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close: {
            auto* w = qobject_cast<QWidget*>(watched);
            // Boxes asked during the run (modal) close as they always do.
            if (!w || !w->isWindow() || w == dialog || w->isModal()) return false;
            event->ignore();
            // A window closed three times during the run is listed once, so it is asked again
            // once, though stop is called each time.
            if (!heldCloses.contains(w)) heldCloses << w;
            stop();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            // Returning true ends the delivery here, so the target never sees the drag.
            return true;
        default:
            return false;
        }
    }

    void build() {
        dialog = new ProgressDialog(QApplication::activeWindow(), stop);
        dialog->setObjectName(QStringLiteral("frmProgress"));
        dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        dialog->setWindowModality(Qt::ApplicationModal);
        lblJob = NamedLabel(dialog.data(), "lblJob");
        lblFile = NamedLabel(dialog.data(), "lblFile");
        prgProgress = new QProgressBar(dialog.data());
        prgProgress->setObjectName(QStringLiteral("prgProgress"));
        prgProgress->setFormat(QStringLiteral("%p%"));
        lblSpeed = NamedLabel(dialog.data(), "lblSpeed");
        lblRemain = NamedLabel(dialog.data(), "lblRemain");
        lblRemain->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cmdCancel = new QPushButton(QStringLiteral("キャンセル"), dialog.data());
        cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
        // Enter typed for the main window must not stop the run.
        cmdCancel->setAutoDefault(false);
        QObject::connect(cmdCancel, &QPushButton::clicked, dialog.data(), [this] { stop(); });

        const int width = dialog->fontMetrics().averageCharWidth() * 56;
        // apply shortens the path to this label's width, so the width must be fixed before the
        // first apply; it also keeps long paths from widening the dialog.
        lblFile->setFixedWidth(width);
        auto* figures = new QHBoxLayout;
        figures->addWidget(lblSpeed);
        figures->addWidget(lblRemain);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cmdCancel);
        auto* layout = new QVBoxLayout(dialog.data());
        layout->addWidget(lblJob);
        layout->addWidget(lblFile);
        layout->addWidget(prgProgress);
        layout->addLayout(figures);
        layout->addLayout(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // Fills the new widgets with whatever the setters stored before the dialog existed.
        apply();
    }

    void apply() {
        // Null before the first show, and again if the parent window was destroyed; the label and
        // button pointers are then dangling, so nothing below may run.
        if (!dialog) return;
        dialog->setWindowTitle(title);
        lblJob->setText(job);
        // A long path keeps its two ends; the whole of it is in the tool tip.
        lblFile->setText(lblFile->fontMetrics().elidedText(file, Qt::ElideMiddle, lblFile->width()));
        lblFile->setToolTip(file);
        if (percent < 0) {
            // An empty range turns the bar into Qt's busy indicator, with no percentage.
            prgProgress->setRange(0, 0);
        } else {
            prgProgress->setRange(0, 100);
            prgProgress->setValue(percent);
        }
        lblSpeed->setText(speed);
        lblRemain->setText(remaining);
        cmdCancel->setEnabled(!stopping);
    }
};

ProgressWindow::ProgressWindow(std::function<void()> stop) : d_(std::make_unique<Impl>(std::move(stop))) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(d_.get());
}

ProgressWindow::~ProgressWindow() {
    // The filter goes first, so that the closes asked again below are not held back once more.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(d_.get());
    // Does nothing if the dialog was never built or went with its parent. The held closes are then
    // queued, so they run from the event loop and not inside this destructor.
    delete d_->dialog.data();
    for (const QPointer<QWidget>& w : d_->heldCloses)
        if (w) QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
}

void ProgressWindow::setTexts(const QString& title, const QString& job, const QString& file) {
    d_->title = title;
    d_->job = job;
    d_->file = file;
    d_->apply();
}

void ProgressWindow::setProgress(int percent, const QString& speed, const QString& remaining) {
    d_->percent = percent;
    d_->speed = speed;
    d_->remaining = remaining;
    d_->apply();
}

void ProgressWindow::setStopping(const QString& job) {
    d_->stopping = true;
    d_->job = job;
    d_->apply();
}

void ProgressWindow::show() {
    // If the parent took the old dialog along, a new one is built here from the stored values.
    if (!d_->dialog) d_->build();
    d_->dialog->show();
    d_->dialog->raise();
    d_->dialog->activateWindow();
}

bool ProgressWindow::isShown() const { return d_->dialog && d_->dialog->isVisible(); }

}  // namespace platform
