/*
 * Keeps the state of an asynchronous job and gives it one common ending. Both emitResult() and a
 * successful kill() go through finishJob(), which marks the job finished, wakes a waiting exec(),
 * emits the signals and schedules deletion. Error code and text must be set before that, since
 * handlers read them from the job.
 */
#include "vyjob.h"

#include <QEventLoop>
#include <QPointer>

class VyJobPrivate
{
public:
    int error = VyJob::NoError;
    QString errorText;
    unsigned long percent = 0;
    bool autoDelete = true;
    bool finished = false;
    bool suspended = false;
    QEventLoop *eventLoop = nullptr;
};

VyJob::VyJob(QObject *parent)
    : QObject(parent)
    , d(new VyJobPrivate)
{
    qRegisterMetaType<VyJob *>("VyJob*");
}

VyJob::~VyJob()
{
    // A job deleted while exec() waits must still end that loop, or exec() would not return.
    if (d->eventLoop) {
        d->eventLoop->quit();
    }
}

int VyJob::error() const
{
    return d->error;
}

QString VyJob::errorText() const
{
    return d->errorText;
}

QString VyJob::errorString() const
{
    return d->errorText;
}

bool VyJob::isAutoDelete() const
{
    return d->autoDelete;
}

void VyJob::setAutoDelete(bool autoDelete)
{
    d->autoDelete = autoDelete;
}

bool VyJob::isFinished() const
{
    return d->finished;
}

bool VyJob::isSuspended() const
{
    return d->suspended;
}

unsigned long VyJob::percent() const
{
    return d->percent;
}

bool VyJob::exec()
{
    // The error is read after the loop, so auto-deletion is held off until then, and the QPointer
    // tells whether the job was destroyed meanwhile.
    QPointer<VyJob> guard(this);
    const bool wasAutoDelete = d->autoDelete;
    d->autoDelete = false;
    QEventLoop loop;
    d->eventLoop = &loop;
    start();
    // quit() has no effect on a loop that is not running yet, so a job that finished inside
    // start() must not enter it.
    if (!d->finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!guard) {
        return false;
    }
    d->eventLoop = nullptr;
    const bool ok = d->error == NoError;
    d->autoDelete = wasAutoDelete;
    if (wasAutoDelete) {
        deleteLater();
    }
    return ok;
}

bool VyJob::kill(KillVerbosity verbosity)
{
    if (d->finished) {
        return true;
    }
    if (!doKill()) {
        return false;
    }
    setError(KilledJobError);
    finishJob(verbosity == EmitResult);
    return true;
}

bool VyJob::suspend()
{
    if (d->suspended || d->finished || !doSuspend()) {
        return false;
    }
    d->suspended = true;
    Q_EMIT suspended(this);
    return true;
}

bool VyJob::resume()
{
    if (!d->suspended || !doResume()) {
        return false;
    }
    d->suspended = false;
    Q_EMIT resumed(this);
    return true;
}

void VyJob::setError(int errorCode)
{
    d->error = errorCode;
}

void VyJob::setErrorText(const QString &errorText)
{
    d->errorText = errorText;
}

void VyJob::setPercent(unsigned long percentage)
{
    if (d->percent != percentage) {
        d->percent = percentage;
        Q_EMIT percentChanged(this, percentage);
    }
}

void VyJob::emitResult()
{
    if (d->finished) {
        return;
    }
    finishJob(true);
}

void VyJob::finishJob(bool emitResultSignal)
{
    // Set before the signals, so a slot that calls kill() or emitResult() returns early instead of
    // finishing the job twice.
    d->finished = true;
    if (d->eventLoop) {
        d->eventLoop->quit();
    }
    Q_EMIT finished(this);
    if (emitResultSignal) {
        Q_EMIT result(this);
    }
    // Read after the signals, so a slot can still change the setting. Deletion is deferred because
    // callers up the stack are still inside the object.
    if (d->autoDelete) {
        deleteLater();
    }
}

bool VyJob::doKill()
{
    return false;
}

bool VyJob::doSuspend()
{
    return false;
}

bool VyJob::doResume()
{
    return false;
}
