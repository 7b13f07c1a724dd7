// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/about.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace zpm::app {

namespace {

// Each size names a built-in resource, ":/zpm/icon-16.png" up to ":/zpm/icon-256.png", and is
// registered at that size, so QIcon can pick the closest one for whatever pixmap size is asked of
// it.
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

}  // namespace

QIcon embedded_player_icon() {
    QIcon icon;
    for (int size : kIconSizes) icon.addFile(QString(":/zpm/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The theme icon named kIconName wins, and the embedded set is used only when the current theme
// has no icon of that name.
QIcon player_icon() { return QIcon::fromTheme(kIconName, embedded_player_icon()); }

QString about_text() {
    return QString(
               "<h3>zpmPlayer %1</h3>"
               "<p>The skinned desktop player for ZPM song modules. The music is rendered in real time "
               "by the built-in software synthesizer.</p>"
               "<p>%3. Free software under the BSD 3-Clause licence (%4); the full text is under "
               "\"Licences\".</p>"
               "<p>Built with Qt %2 (LGPL 3), libpng (libpng licence), libjpeg (IJG licence), "
               "zlib (zlib licence) and the ALSA library (LGPL 2.1).</p>"
               "<p>The display font DigifaceWide is a renamed copy of DSEG14 Classic Bold by keshikan, "
               "Copyright 2017-2020, licensed under the SIL Open Font License 1.1 "
               "(Reserved Font Name \"DSEG\"); its full licence follows the player's under \"Licences\".</p>")
        .arg(kPlayerVersion, qVersion(), QString(kPlayerCopyright).toHtmlEscaped(), kPlayerLicence);
}

QString licence_texts() {
    QFile player(":/zpm/LICENSE");
    QFile font(":/zpm/DigifaceWide-OFL.txt");
    // A resource that cannot be opened gives empty text, and its heading is still shown.
    const QString player_text = player.open(QIODevice::ReadOnly) ? QString::fromUtf8(player.readAll()) : QString();
    const QString font_text = font.open(QIODevice::ReadOnly) ? QString::fromUtf8(font.readAll()) : QString();
    return "zpmPlayer:\n\n" + player_text + "\n\nThe display font DigifaceWide:\n\n" + font_text;
}

void show_about_box(QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle("About zpmPlayer");
    // The embedded icon is used here, not player_icon(), so the box shows the built-in picture
    // whatever the theme holds.
    box.setIconPixmap(embedded_player_icon().pixmap(64, 64));
    box.setTextFormat(Qt::RichText);
    box.setText(about_text());
    box.setDetailedText(licence_texts());
    // Close is the only standard button, so the ActionRole button the loop below finds is the
    // details button that setDetailedText added.
    box.setStandardButtons(QMessageBox::Close);
    // The details button opens the licence texts; give it the name users look for.
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::ActionRole) button->setText("Licences");
    // This is modal: a nested event loop runs until Close, and the stack-owned box is destroyed on
    // return.
    box.exec();
}

}  // namespace zpm::app
