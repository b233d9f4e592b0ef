#ifndef SOREVAN_VYJOB_H
#define SOREVAN_VYJOB_H

#include "lx6coreaddons_export.h"

#include <QObject>
#include <QString>

#include <memory>

class VyJobPrivate;

/**
 * Base of asynchronous jobs. A subclass implements start() so that it only
 * queues its work and returns; the work ends with emitResult(), which emits
 * finished() and result() and then deletes the job through the event loop
 * (unless auto-deletion was switched off).
 */
class LX6COREADDONS_EXPORT VyJob : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int error READ error NOTIFY result)
    Q_PROPERTY(QString errorText READ errorText NOTIFY result)
    Q_PROPERTY(unsigned long percent READ percent NOTIFY percentChanged)
public:
    enum KillVerbosity {
        Quietly,
        EmitResult,
    };
    Q_ENUM(KillVerbosity)

    enum {
        NoError = 0,
        KilledJobError = 1,
        UserDefinedError = 100,
    };

    explicit VyJob(QObject *parent = nullptr);
    ~VyJob() override;

    /// Starts the job; implementations return at once and do the work later.
    virtual void start() = 0;

    int error() const;
    QString errorText() const;
    /// A text for the error code and text; the error text itself by default.
    virtual QString errorString() const;

    bool isAutoDelete() const;
    void setAutoDelete(bool autoDelete);

    bool isFinished() const;
    bool isSuspended() const;
    unsigned long percent() const;

    /**
     * Starts the job and runs a local event loop until it has finished.
     * Returns true when it ended without error. Avoid it in GUI code: the
     * local loop delivers unrelated events.
     */
    bool exec();

public Q_SLOTS:
    /// Stops the job. Quietly: finished() only; EmitResult: result() too. True when stopped.
    bool kill(VyJob::KillVerbosity verbosity = Quietly);
    bool suspend();
    bool resume();

Q_SIGNALS:
    void finished(VyJob *job);
    void result(VyJob *job);
    void suspended(VyJob *job);
    void resumed(VyJob *job);
    void percentChanged(VyJob *job, unsigned long percent);
    void infoMessage(VyJob *job, const QString &message);
    void warning(VyJob *job, const QString &message);

protected:
    void setError(int errorCode);
    void setErrorText(const QString &errorText);
    void setPercent(unsigned long percentage);
    /// Emits finished() and result(), then schedules deletion when auto-deletion is on.
    void emitResult();

    /// Stops the work; false (the default) when the job cannot be stopped.
    virtual bool doKill();
    virtual bool doSuspend();
    virtual bool doResume();

private:
    void finishJob(bool emitResultSignal);
    std::unique_ptr<VyJobPrivate> const d;
};

Q_DECLARE_METATYPE(VyJob *)

#endif
