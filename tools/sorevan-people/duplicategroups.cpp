/*
 * Groups person URIs that matches connect, directly or through others. Each match joins the sets
 * of its two persons, then a second pass walks the URIs in order of first appearance and appends
 * each to the group of its root.
 */
#include "duplicategroups.h"

#include <personsmodel.h>

#include <QHash>

using Sorevan::PersonsModel;

QList<QStringList> groupMatches(const QList<Sorevan::Match> &matches)
{
    // Union-find over the URIs, with path halving.
    QHash<QString, QString> parent;
    // Returns a set's root and shortens the path on the way: in a chain d, c, b, a with root a,
    // find(d) hangs d on b and goes on from there.
    const auto find = [&parent](QString u) {
        while (true) {
            const QString p = parent.value(u, u);
            if (p == u) {
                return u;
            }
            const QString grand = parent.value(p, p);
            parent.insert(u, grand);
            u = grand;
        }
    };
    QStringList order;
    for (const Sorevan::Match &m : matches) {
        const QString a = m.lowerIndex.data(PersonsModel::PersonUriRole).toString();
        const QString b = m.upperIndex.data(PersonsModel::PersonUriRole).toString();
        for (const QString &u : {a, b}) {
            if (!parent.contains(u)) {
                parent.insert(u, u);
                order << u;
            }
        }
        const QString ra = find(a);
        const QString rb = find(b);
        if (ra != rb) {
            parent.insert(rb, ra);
        }
    }
    QHash<QString, int> groupOfRoot;
    QList<QStringList> groups;
    for (const QString &u : std::as_const(order)) {
        const QString root = find(u);
        // A root's first listed member opens its group, so the order of groups doesn't depend on
        // which root a union kept.
        auto it = groupOfRoot.find(root);
        if (it == groupOfRoot.end()) {
            it = groupOfRoot.insert(root, int(groups.size()));
            groups.append(QStringList());
        }
        groups[it.value()].append(u);
    }
    return groups;
}
