#include "nicknames_p.h"

#include <QStringList>

using namespace Sorevan;

namespace
{
// One line per full name: the full name first, then its short forms. A short
// form that could stand for two full names (Alex, Chris, Sam) is listed under
// the more common one only: a wrong nickname gives a review suggestion, never
// a strong one on its own.
const char *const table[] = {
    "william bill billy will willy liam",
    "robert bob bobby rob robbie bert",
    "richard rick ricky dick rich",
    "edward ed eddie ted teddy ned",
    "elizabeth liz lizzie beth betty eliza elisabeth lisa",
    "margaret maggie meg peggy greta gretchen",
    "katherine kate katie kathy cathy catherine",
    "james jim jimmy jamie",
    "john johnny jack",
    "johannes hans hannes jo",
    "joseph joe joey sepp józef józek",
    "michael mike mikey micha michi",
    "thomas tom tommy",
    "christopher chris kit",
    "daniel dan danny",
    "david dave",
    "matthew matt",
    "nicholas nick nicky",
    "nicolas nico",
    "anthony tony",
    "andrew andy drew",
    "benjamin ben benny",
    "samuel sam sammy",
    "patrick pat paddy",
    "stephen steve stevie steven",
    "ronald ron ronnie",
    "timothy tim timmy",
    "jeffrey jeff",
    "kenneth ken kenny",
    "gregory greg",
    "lawrence larry",
    "raymond ray",
    "frederick fred freddie",
    "jonathan jon",
    "joshua josh",
    "jacob jake",
    "zachary zach",
    "nathaniel nate",
    "abigail abby",
    "victoria vicky",
    "jessica jess jessie",
    "amanda mandy",
    "pamela pam",
    "cynthia cindy",
    "stephanie steph",
    "dorothy dot dottie",
    "alexander alex sasha sascha sanya shura aleksander aleksandr olek",
    "alexandra sandra",
    "susanne susi suse",
    "susan sue susie",
    "jennifer jenny jen",
    "rebecca becky",
    "deborah debbie deb",
    "barbara barb babsi basia",
    "friedrich fritz",
    "wolfgang wolf",
    "wilhelm willi",
    "heinrich heinz",
    "franziska franzi",
    "maximilian max",
    "dominique dom",
    "françois francis",
    "małgorzata gosia małgosia",
    "katarzyna kasia",
    "aleksandra ola",
    "krzysztof krzyś",
    "tomasz tomek",
    "piotr piotrek",
    "wojciech wojtek",
    "agnieszka aga",
    // Russian names as ICU's BGN transliteration writes them, with the other
    // spellings people use.
    "ivan vanya",
    "mikhail misha",
    "dmitriy dima dmitry dmitri",
    "yekaterina katya ekaterina",
    "nikolay kolya nikolai",
    "vladimir volodya vova",
    "natalya natasha natalia",
    "yelena lena elena",
    "tatyana tanya tatiana",
    "irina ira",
    "mariya masha",
    "svetlana sveta",
    "aleksey alyosha alexey alexei",
    "sergey seryozha sergei",
    "giuseppe peppe",
    "francesco franco",
    "francisco paco pancho",
    "josé pepe",
    "roberto beto",
};
}

const QList<QPair<QString, QString>> &Nicknames::pairs() const
{
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> out;
        for (const char *line : table) {
            const QStringList words = QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
            for (int i = 1; i < words.size(); ++i) {
                out.append({words.at(i), words.first()});
            }
        }
        return out;
    }();
    return list;
}
