/*
 * Checks that a painted strip or a themed icon name becomes a sequence of equally sized frames,
 * and that a widget steps through such a sequence only while it is shown. The strips carry one
 * known colour per frame index, so a single pixel read back tells which frame came out. The icon
 * search paths and theme name belong to the whole process, so what one test leaves set is what the
 * next one starts with. The widget test is one fixed course in which each stage builds on the one
 * before.
 */
#include <vypixmapsequence.h>
#include <vypixmapsequencewidget.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// The colours stay distinct and valid for i from 0 to 6: frame 5 is (200, 105, 100), while i = 7
// would ask for a red of 280.
QColor frameColour(int i)
{
    return QColor::fromRgb(40 * i, 255 - 30 * i, 100);
}

/// @p columns x @p rows frames of @p size, frame i filled with frameColour(i), read row by row.
QPixmap strip(int columns, int rows, const QSize &size)
{
    QPixmap pixmap(columns * size.width(), rows * size.height());
    QPainter p(&pixmap);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // In the grid of 3 x 2 frames of 10 x 12, r = 1 and c = 2 fill the cell at (20, 12)
            // with colour 5.
            p.fillRect(QRect(QPoint(c * size.width(), r * size.height()), size), frameColour(r * columns + c));
        }
    }
    return pixmap;
}

// Stops at the first pixel that is not fully transparent; a null pixmap has no pixels and gives
// false.
bool hasInk(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}
}

class PixmapSequenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The offscreen platform knows no system theme directory.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    }

    void fromStrip_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("stripFrame");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<int>("frames");
        QTest::newRow("vertical strip") << 1 << 4 << QSize(22, 22) << QSize(22, 22) << 4;
        QTest::newRow("horizontal strip") << 5 << 1 << QSize(16, 16) << QSize(16, 16) << 5;
        QTest::newRow("grid, row by row") << 3 << 2 << QSize(10, 12) << QSize(10, 12) << 6;
        QTest::newRow("frame larger than the strip") << 1 << 1 << QSize(10, 10) << QSize(20, 20) << 0;
        QTest::newRow("empty frame size") << 2 << 2 << QSize(10, 10) << QSize(0, 0) << 0;
    }

    void fromStrip()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSize, stripFrame);
        QFETCH(QSize, frameSize);
        QFETCH(int, frames);
        const VyPixmapSequence sequence(strip(columns, rows, stripFrame), frameSize);
        QCOMPARE(sequence.frameCount(), frames);
        QCOMPARE(sequence.isValid(), frames > 0);
        QCOMPARE(sequence.isEmpty(), frames == 0);
        for (int i = 0; i < frames; ++i) {
            const QPixmap frame = sequence.frameAt(i);
            QCOMPARE(frame.size(), frameSize);
            // The middle of the frame, (11, 11) for 22 x 22, is compared: a strip cut in the wrong
            // order would show another frame's colour.
            QCOMPARE(frame.toImage().pixelColor(frameSize.width() / 2, frameSize.height() / 2), frameColour(i));
        }
        // One past the last index; for the rows without frames this is frame 0.
        QVERIFY(sequence.frameAt(frames).isNull());
        QVERIFY(sequence.frameAt(-1).isNull());
        QVERIFY(VyPixmapSequence().isEmpty());
        QVERIFY(VyPixmapSequence(QPixmap(), QSize(4, 4)).isEmpty());
    }

    void fromThemeAnimationStrip()
    {
        // A theme of our own that ships an animation strip of three frames.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString theme = dir.filePath(QStringLiteral("striptheme"));
        QVERIFY(QDir().mkpath(theme + QStringLiteral("/22x22/animations")));
        QFile index(theme + QStringLiteral("/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=striptheme\nDirectories=22x22/animations\n\n"
                    "[22x22/animations]\nSize=22\nType=Fixed\n");
        index.close();
        QVERIFY(strip(1, 3, QSize(22, 22)).save(theme + QStringLiteral("/22x22/animations/test-busy.png")));

        // Both settings are put back before the first comparison, since a failing QCOMPARE returns
        // from the function at once. The frames are read after that, so the sequence must not need
        // the theme any longer.
        const QStringList paths = QIcon::themeSearchPaths();
        const QString name = QIcon::themeName();
        QIcon::setThemeSearchPaths({dir.path()});
        QIcon::setThemeName(QStringLiteral("striptheme"));
        const VyPixmapSequence sequence(QStringLiteral("test-busy"), 22);
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(name);

        QCOMPARE(sequence.frameCount(), 3);
        QCOMPARE(sequence.frameSize(), QSize(22, 22));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sequence.frameAt(i).toImage().pixelColor(11, 11), frameColour(i));
        }
    }

    void namedAnimationIsNeverBlank_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("name");
        QTest::newRow("installed theme") << QStringLiteral("Adwaita") << QStringLiteral("process-working");
        QTest::newRow("no such icon") << QStringLiteral("Adwaita") << QStringLiteral("no-such-animation-here");
        QTest::newRow("no theme") << QStringLiteral("no-such-theme") << QStringLiteral("process-working");
    }

    void namedAnimationIsNeverBlank()
    {
        QFETCH(QString, theme);
        QFETCH(QString, name);
        QIcon::setThemeName(theme);
        const VyPixmapSequence sequence(name, 22);
        // Only a warning: the checks below have to hold with or without the installed theme, just
        // as for the rows that name a missing icon or theme.
        if (theme == QLatin1String("Adwaita") && name == QLatin1String("process-working")
            && !QIcon::hasThemeIcon(QStringLiteral("process-working-symbolic"))) {
            qWarning("the Adwaita icon theme is not installed; only the drawn spinner is tested");
        }
        QVERIFY(sequence.frameCount() > 1);
        QCOMPARE(sequence.frameSize(), QSize(22, 22));
        for (int i = 0; i < sequence.frameCount(); ++i) {
            // Measured in device-independent pixels, so a 44 x 44 frame with a ratio of 2 counts
            // as 22 x 22.
            QCOMPARE(sequence.frameAt(i).deviceIndependentSize().toSize(), QSize(22, 22));
            QVERIFY(hasInk(sequence.frameAt(i)));
        }
        // The frames differ, so something moves.
        QVERIFY(sequence.frameAt(0).toImage() != sequence.frameAt(1).toImage());
        // Size 0 has to give an empty sequence even for a name that yields frames at 22.
        QVERIFY(VyPixmapSequence(name, 0).isEmpty());
    }

    void widgetAnimatesOnlyWhileVisible()
    {
        VyPixmapSequenceWidget widget;
        QCOMPARE(widget.interval(), 200);
        widget.setSequence(VyPixmapSequence(strip(1, 4, QSize(22, 22)), QSize(22, 22)));
        widget.setInterval(20);
        QCOMPARE(widget.interval(), 20);
        QCOMPARE(widget.sizeHint(), QSize(22, 22));
        QVERIFY(!widget.isAnimating());

        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QVERIFY(widget.isAnimating());
        QTRY_VERIFY(widget.currentFrame() != 0);
        // It shows the current frame.
        const int shown = widget.currentFrame();
        const QImage grabbed = widget.grab().toImage();
        // Compared only if the frame number is the same before and after the grab; otherwise the
        // picture could belong to either frame.
        if (widget.currentFrame() == shown) {
            QCOMPARE(grabbed.pixelColor(11, 11), frameColour(shown));
        }

        widget.hide();
        QVERIFY(!widget.isAnimating());
        const int stopped = widget.currentFrame();
        // Five intervals of 20 ms: a timer left running would take about five steps through four
        // frames and so end on another frame than it began.
        QTest::qWait(100);
        QCOMPARE(widget.currentFrame(), stopped);

        widget.show();
        QVERIFY(widget.isAnimating());
        // A one-frame sequence has nothing to step through.
        widget.setSequence(VyPixmapSequence(strip(1, 1, QSize(22, 22)), QSize(22, 22)));
        QVERIFY(!widget.isAnimating());
        QCOMPARE(widget.currentFrame(), 0);
    }
};

QTEST_MAIN(PixmapSequenceTest)
#include "tst_vypixmapsequence.moc"
