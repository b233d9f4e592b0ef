// A child process for the file-writing tests: writes through VyFileUtils,
// so that tests can run several writers at once or one under a file size
// limit set before it starts.
//
//   vyfilewriter new DIR NAME SIZE COUNT  COUNT new files of SIZE bytes, each
//                                         telling this process and its number
//   vyfilewriter replace PATH SIZE        replaces PATH with SIZE bytes
//   vyfilewriter replace-pieces PATH SIZE the same, handed over in pieces of
//                                         1000 bytes while they are written
//
// Prints each path written on stdout, errors on stderr; exits with 1 when a
// write failed.

#include <vyfileutils.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace
{
QByteArray content(int index, qsizetype size)
{
    QByteArray data = "writer " + QByteArray::number(qint64(::getpid())) + " file " + QByteArray::number(index) + '\n';
    if (data.size() < size) {
        data.append(size - data.size(), 'x');
    }
    return data.left(size);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 5 && args.at(0) == QLatin1String("new")) {
        const qsizetype size = args.at(3).toLongLong();
        const int count = args.at(4).toInt();
        int failed = 0;
        for (int i = 0; i < count; ++i) {
            QString error;
            const QString path = VyFileUtils::writeNewFile(args.at(1), args.at(2), content(i, size), &error);
            if (path.isEmpty()) {
                fprintf(stderr, "%s\n", qPrintable(error));
                ++failed;
            } else {
                printf("%s\n", qPrintable(path));
            }
        }
        return failed ? 1 : 0;
    }
    if (args.size() == 3 && args.at(0) == QLatin1String("replace")) {
        QString error;
        if (!VyFileUtils::replaceFile(args.at(1), content(0, args.at(2).toLongLong()), &error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        printf("%s\n", qPrintable(args.at(1)));
        return 0;
    }
    if (args.size() == 3 && args.at(0) == QLatin1String("replace-pieces")) {
        const QByteArray data = content(0, args.at(2).toLongLong());
        QString error;
        const auto pieces = [&data](const std::function<bool(QByteArrayView)> &write) {
            for (qsizetype at = 0; at < data.size(); at += 1000) {
                if (!write(QByteArrayView(data).sliced(at, std::min<qsizetype>(1000, data.size() - at)))) {
                    return false;
                }
            }
            return true;
        };
        if (!VyFileUtils::replaceFile(args.at(1), pieces, &error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        printf("%s\n", qPrintable(args.at(1)));
        return 0;
    }
    fprintf(stderr, "usage: vyfilewriter new DIR NAME SIZE COUNT | replace PATH SIZE | replace-pieces PATH SIZE\n");
    return 2;
}
