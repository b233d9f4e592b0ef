#ifndef SOREVAN_SOREVAN_CONTACTS_PHOTOEDITOR_H
#define SOREVAN_SOREVAN_CONTACTS_PHOTOEDITOR_H

#include <cardchange.h>

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

/**
 * The contact form's photo: shows the card's photo, takes a picture file in
 * its place, cropped to a square (the slider moves the square along a long
 * side), or removes it.
 */
class PhotoEditor : public QWidget
{
    Q_OBJECT
public:
    explicit PhotoEditor(QWidget *parent = nullptr);

    /// The card's photo, or a null pixmap when it has none.
    void setPhoto(const QPixmap &photo);
    /// Takes the picture in @p path; false, with the reason in @p error, when it holds none.
    bool choose(const QString &path, QString *error);
    void removePhoto();

    /// The square picture that Save writes; null when none was chosen.
    QImage chosenImage() const;
    bool hasPhoto() const;
    /// What the user did to the photo as a change of the card (none when nothing).
    QList<Sorevan::CardChange> changes() const;

    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *removeButton() const { return m_remove; }
    QSlider *positionSlider() const { return m_position; }
    QLabel *preview() const { return m_preview; }

    /// The largest side of a photo written to a card: a contact's photo is small, not a camera's full picture.
    static constexpr int MaxSide = 512;

Q_SIGNALS:
    void changed();
    /// Choosing a file failed: @p message says which file and why.
    void failed(const QString &message);

private:
    void chooseFile();
    void crop();
    void updateButtons();

    QLabel *m_preview;
    QPushButton *m_choose;
    QPushButton *m_remove;
    QSlider *m_position;
    QImage m_source;
    QImage m_chosen;
    bool m_hadPhoto = false;
    bool m_removed = false;
};

#endif
