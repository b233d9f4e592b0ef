/*
 * Edits one picture in three states: the card's own photo, a picture read from a file, or none.
 * setPhoto() starts each card afresh without emitting changed(). choose() keeps the decoded
 * picture in m_source, and crop() cuts m_chosen from it again at every slider move, so moving the
 * slider back and forth loses no quality. changes() turns the outcome into a PHOTO change from
 * m_chosen, m_hadPhoto and m_removed alone, so whatever alters the photo must keep those three in
 * step.
 */
#include "photoeditor.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace
{
constexpr int PreviewSide = 96;
}

PhotoEditor::PhotoEditor(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("photoPreview"));
    m_preview->setFixedSize(PreviewSide, PreviewSide);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_preview, 0, Qt::AlignTop);
    auto *buttons = new QVBoxLayout;
    m_choose = new QPushButton(QIcon::fromTheme(QStringLiteral("insert-image")), tr("Choose Photo…"));
    m_choose->setObjectName(QStringLiteral("photoChoose"));
    connect(m_choose, &QPushButton::clicked, this, &PhotoEditor::chooseFile);
    m_remove = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Remove Photo"));
    m_remove->setObjectName(QStringLiteral("photoRemove"));
    connect(m_remove, &QPushButton::clicked, this, &PhotoEditor::removePhoto);
    m_position = new QSlider(Qt::Horizontal);
    m_position->setObjectName(QStringLiteral("photoPosition"));
    m_position->setRange(0, 100);
    m_position->setValue(50);
    m_position->setToolTip(tr("Which part of the picture the square photo shows"));
    m_position->setAccessibleName(tr("Photo crop position"));
    m_position->hide();
    // Connected after setValue(50), so building the form runs no crop.
    connect(m_position, &QSlider::valueChanged, this, &PhotoEditor::crop);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_remove);
    buttons->addWidget(m_position);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    updateButtons();
}

void PhotoEditor::setPhoto(const QPixmap &photo)
{
    // Remembered apart from the preview: removing a photo is a change to the card only if the card
    // had one.
    m_hadPhoto = !photo.isNull();
    m_removed = false;
    m_source = QImage();
    m_chosen = QImage();
    m_position->hide();
    m_preview->setPixmap(photo.isNull() ? QPixmap()
                                        : photo.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_preview->setText(photo.isNull() ? tr("No photo") : QString());
    updateButtons();
}

void PhotoEditor::chooseFile()
{
    // The pictures folder when there is one; a folder that does not exist would open on nothing.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!QFileInfo(pictures).isDir()) {
        pictures = QDir::homePath();
    }
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose a Photo"), pictures,
                                                      tr("Pictures (*.jpg *.jpeg *.png *.gif *.bmp *.webp);;All files (*)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!choose(path, &error)) {
        Q_EMIT failed(error);
    }
}

// On failure the photo shown before stays as it was, since nothing is assigned until the read has
// succeeded. The error pointer is written to without a check, so it must not be null.
bool PhotoEditor::choose(const QString &path, QString *error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A camera's picture is far larger than a photo on a card: read it at about the size kept.
    const QSize size = reader.size();
    // The shorter side becomes 1024, twice MaxSide: 4000 x 3000 is read as 1365 x 1024. The box is
    // square, so a picture that is turned on reading gets the same limit.
    if (size.isValid() && qMin(size.width(), size.height()) > 2 * MaxSide) {
        reader.setScaledSize(size.scaled(2 * MaxSide, 2 * MaxSide, Qt::KeepAspectRatioByExpanding));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        *error = tr("“%1” holds no picture that can be read: %2").arg(QFileInfo(path).fileName(), reader.errorString());
        return false;
    }
    m_source = image;
    // Blocked because a slider that stood elsewhere would run crop() here and emit changed()
    // twice. One already at 50 would emit nothing, hence the explicit crop() below.
    m_position->blockSignals(true);
    m_position->setValue(50);
    m_position->blockSignals(false);
    m_position->setVisible(image.width() != image.height());
    m_removed = false;
    crop();
    return true;
}

void PhotoEditor::crop()
{
    if (m_source.isNull()) {
        return;
    }
    const int side = qMin(m_source.width(), m_source.height());
    const int slack = qMax(m_source.width(), m_source.height()) - side;
    // At 1200 x 800 the side is 800 and the slack 400; position 50 gives offset 200, and 100 gives
    // 400, which ends flush with the far edge.
    const int offset = slack * m_position->value() / 100;
    const QRect square = m_source.width() > m_source.height() ? QRect(offset, 0, side, side) : QRect(0, offset, side, side);
    QImage cropped = m_source.copy(square);
    // Only ever shrinks; a smaller picture keeps its own size.
    if (side > MaxSide) {
        cropped = cropped.scaled(MaxSide, MaxSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_chosen = cropped.convertToFormat(QImage::Format_RGB32);
    m_preview->setText(QString());
    m_preview->setPixmap(QPixmap::fromImage(m_chosen.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    updateButtons();
    Q_EMIT changed();
}

void PhotoEditor::removePhoto()
{
    m_source = QImage();
    m_chosen = QImage();
    m_removed = true;
    m_position->hide();
    m_preview->setPixmap(QPixmap());
    m_preview->setText(tr("No photo"));
    updateButtons();
    Q_EMIT changed();
}

void PhotoEditor::updateButtons()
{
    m_remove->setEnabled(hasPhoto());
}

QImage PhotoEditor::chosenImage() const
{
    return m_chosen;
}

bool PhotoEditor::hasPhoto() const
{
    // A new picture counts even after a removal; the card's own photo counts until it is removed.
    return !m_chosen.isNull() || (m_hadPhoto && !m_removed);
}

QList<Sorevan::CardChange> PhotoEditor::changes() const
{
    // Tested first, so a picture chosen in place of an old photo yields one change, not a removal
    // and an addition.
    if (!m_chosen.isNull()) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        m_chosen.save(&buffer, "JPEG", 90);
        return {Sorevan::CardChange::set(QStringLiteral("PHOTO"),
                                         QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64()))};
    }
    // Choosing a picture for a card without a photo and removing it again ends below, with no
    // change.
    if (m_hadPhoto && m_removed) {
        return {Sorevan::CardChange::set(QStringLiteral("PHOTO"), QString())};
    }
    return {};
}
