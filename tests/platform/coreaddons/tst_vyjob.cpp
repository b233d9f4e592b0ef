/*
 * Follows a job from start to deletion: queued start, the order of its signals, killing, exec()
 * and automatic deletion. QueuedJob posts its work to the event loop and ends it with
 * emitResult(); a Receiver or signal spies record what arrives. Deletion is put off as well, so
 * the tests deliver it by hand and then look at a QPointer.
 */
#include <vyjob.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// A job that queues its work like the framework's jobs do.
class QueuedJob : public VyJob
{
    Q_OBJECT
public:
    using VyJob::VyJob;
    bool killable = false;
    bool worked = false;
    QStringList *log = nullptr;

    // Nothing runs until control returns to the event loop, which leaves the caller time to
    // connect after start(). The call is by name, so work() has to stay a slot or invokable.
    void start() override { QMetaObject::invokeMethod(this, "work", Qt::QueuedConnection); }

private Q_SLOTS:
    void work()
    {
        // A kill can finish the job while this call is still queued; going on would report a
        // result a second time.
        if (isFinished()) {
            return;
        }
        worked = true;
        if (log) {
            log->append(QStringLiteral("work"));
        }
        emitResult();
    }

protected:
    bool doKill() override { return killable; }
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<VyJob *> jobs;
    QStringList *log = nullptr;
public Q_SLOTS:
    void onResult(VyJob *job)
    {
        jobs << job;
        if (log) {
            log->append(QStringLiteral("result alive=%1").arg(job->isFinished()));
        }
    }
    void onFinished(VyJob *job)
    {
        if (log) {
            log->append(QStringLiteral("finished"));
        }
        Q_UNUSED(job)
    }
};

static void processDeferredDeletes()
{
    // Named explicitly, because processEvents() does not deliver deferred deletes outside a
    // running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class TestVyJob : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startOnlyQueuesAndResultArrivesOnce()
    {
        QStringList log;
        auto *job = new QueuedJob;
        job->log = &log;
        QPointer<VyJob> guard(job);
        Receiver receiver;
        receiver.log = &log;
        job->start();
        QVERIFY(!job->worked);
        // Connected after start(): still delivered, by signature strings as the dialogs do.
        QVERIFY(connect(job, SIGNAL(finished(VyJob *)), &receiver, SLOT(onFinished(VyJob *))));
        QVERIFY(connect(job, SIGNAL(result(VyJob *)), &receiver, SLOT(onResult(VyJob *))));
        QTRY_COMPARE(receiver.jobs.size(), 1);
        // Fixes the order: the work, then finished, then result, with the job still usable in the
        // last slot.
        QCOMPARE(log, QStringList({QStringLiteral("work"), QStringLiteral("finished"), QStringLiteral("result alive=1")}));
        QCOMPARE(receiver.jobs.first(), static_cast<VyJob *>(job));
        processDeferredDeletes();
        QVERIFY(guard.isNull());
    }

    void metaObjectExtendsVyJob()
    {
        QueuedJob job;
        QCOMPARE(QByteArray(job.metaObject()->superClass()->className()), QByteArray("VyJob"));
        QVERIFY(QMetaType::fromName("VyJob*").isValid());
        QVariant v = QVariant::fromValue<VyJob *>(&job);
        QCOMPARE(v.value<VyJob *>(), &job);
    }

    void killQuietlyEmitsNoResult()
    {
        auto *job = new QueuedJob;
        job->killable = true;
        QPointer<VyJob> guard(job);
        QSignalSpy finished(job, &VyJob::finished);
        QSignalSpy result(job, &VyJob::result);
        job->start();
        QVERIFY(job->kill());
        // A quiet kill still sets the error and emits finished; it is the result signal that is
        // left out.
        QCOMPARE(job->error(), int(VyJob::KilledJobError));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(result.count(), 0);
        // Delivers the work() call queued by start() while the job still exists, so it meets the
        // isFinished() check.
        QCoreApplication::processEvents();
        processDeferredDeletes();
        QVERIFY(guard.isNull());
    }

    void killWithResultAndUnkillable()
    {
        auto *job = new QueuedJob;
        job->killable = true;
        QSignalSpy result(job, &VyJob::result);
        job->start();
        QVERIFY(job->kill(VyJob::EmitResult));
        QCOMPARE(result.count(), 1);
        processDeferredDeletes();

        QueuedJob stubborn;
        // The job is on the stack, so it must not be deleted automatically. A refused kill leaves
        // it without an error and unfinished.
        stubborn.setAutoDelete(false);
        QVERIFY(!stubborn.kill());
        QCOMPARE(stubborn.error(), int(VyJob::NoError));
        QVERIFY(!stubborn.isFinished());
    }

    void execRunsToTheEnd()
    {
        auto *job = new QueuedJob;
        QPointer<VyJob> guard(job);
        QVERIFY(job->exec());
        QVERIFY(job->worked);
        processDeferredDeletes();
        QVERIFY(guard.isNull());
    }

    void autoDeleteOff()
    {
        QueuedJob job;
        // Set before start(), as finishing would otherwise schedule the deletion of a stack
        // object.
        job.setAutoDelete(false);
        QSignalSpy result(&job, &VyJob::result);
        job.start();
        QVERIFY(result.wait(1000));
        processDeferredDeletes();
        QVERIFY(job.isFinished()); // still alive: the stack object would crash otherwise
    }
};

QTEST_GUILESS_MAIN(TestVyJob)
#include "tst_vyjob.moc"
