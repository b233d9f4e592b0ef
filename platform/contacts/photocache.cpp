/*
 * Answers requests for decoded photos from a least-recently-used cache shared by the whole
 * process. A request looks up the encoded bytes with the fit size under the mutex, decodes with
 * the mutex released on a miss, then locks again to insert the result. A list holds the images in
 * order of use and a hash finds them in it, so both must change together. The cache class does not
 * lock; its callers hold the mutex.
 */
#include "contacts_debug.h"
#include "photocache_p.h"
#include "picture.h"

#include <QBuffer>
#include <QHash>
#include <QMutex>

#include <list>

namespace VyContacts
{

namespace
{

// More than the rows of a few screens; photos beyond are decoded again.
constexpr int defaultCount = 128;
constexpr qsizetype defaultBytes = 16 * 1024 * 1024;

QImage decode(const QByteArray &encoded, const QSize &fit)
{
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    return Picture::readImage(&buffer, fit);
}

struct Key
{
    // Shares its buffer with the caller's array, and keeps those bytes alive while the entry
    // stays; they do not count towards the cost.
    QByteArray encoded;
    QSize fit; // invalid for the full image
    bool operator==(const Key &other) const { return fit == other.fit && encoded == other.encoded; }
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.encoded, key.fit.width(), key.fit.height());
}

class Cache
{
public:
    QImage find(const Key &key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.cend())
            return QImage();
        // Splicing moves the node without invalidating iterators, so the index stays right.
        m_order.splice(m_order.begin(), m_order, it.value());
        return it.value()->image;
    }

    void insert(const Key &key, const QImage &image)
    {
        const qsizetype bytes = image.sizeInBytes();
        // An image over the byte limit would push out all others and then itself. A key already
        // present means another thread decoded it meanwhile; a second list node would be left
        // without an index entry.
        if (m_maxCount <= 0 || bytes > m_maxBytes || m_index.contains(key))
            return;
        m_order.push_front(Entry {key, image, bytes});
        m_index.insert(key, m_order.begin());
        m_cost += bytes;
        trim();
    }

    void setLimits(int count, qsizetype bytes)
    {
        m_maxCount = count;
        m_maxBytes = bytes;
        trim();
    }

    void clear()
    {
        m_index.clear();
        m_order.clear();
        m_cost = 0;
    }

    int count() const { return int(m_index.size()); }
    qsizetype cost() const { return m_cost; }

    QMutex mutex;
    qint64 decodes = 0;

private:
    struct Entry
    {
        Key key;
        QImage image;
        qsizetype bytes;
    };

    void trim()
    {
        // With the default limits, four 1024 x 1024 images of 4 bytes a pixel fill the 16 MiB
        // exactly and stay; a fifth drops the oldest.
        while (!m_order.empty() && (int(m_order.size()) > m_maxCount || m_cost > m_maxBytes)) {
            const Entry &last = m_order.back();
            m_cost -= last.bytes;
            // Before pop_back(), which destroys the key referred to here.
            m_index.remove(last.key);
            m_order.pop_back();
        }
    }

    std::list<Entry> m_order; // most recently used first
    QHash<Key, std::list<Entry>::iterator> m_index;
    qsizetype m_cost = 0;
    int m_maxCount = defaultCount;
    qsizetype m_maxBytes = defaultBytes;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

} // namespace

namespace PhotoCache
{

QImage image(const QByteArray &encoded)
{
    return image(encoded, QSize());
}

QImage image(const QByteArray &encoded, const QSize &fit)
{
    if (encoded.isEmpty())
        return QImage();
    // Every empty size becomes the same invalid one, so QSize(0, 50) finds the full image's entry.
    const Key key {encoded, fit.isEmpty() ? QSize() : fit};
    Cache &c = cache();
    {
        QMutexLocker lock(&c.mutex);
        const QImage found = c.find(key);
        if (!found.isNull())
            return found;
        ++c.decodes;
    }
    // Decoded outside the lock: two threads may decode the same bytes at
    // once, which costs time but gives the same image.
    const QImage decoded = decode(encoded, key.fit);
    // Failures are not kept: unreadable bytes are decoded, and counted, again on each request.
    if (!decoded.isNull()) {
        QMutexLocker lock(&c.mutex);
        c.insert(key, decoded);
    }
    return decoded;
}

void setLimits(int count, qsizetype bytes)
{
    QMutexLocker lock(&cache().mutex);
    cache().setLimits(count, bytes);
}

int count()
{
    QMutexLocker lock(&cache().mutex);
    return cache().count();
}

qsizetype cost()
{
    QMutexLocker lock(&cache().mutex);
    return cache().cost();
}

qint64 decodeCount()
{
    QMutexLocker lock(&cache().mutex);
    return cache().decodes;
}

void clear()
{
    QMutexLocker lock(&cache().mutex);
    cache().clear();
}

} // namespace PhotoCache

} // namespace VyContacts
