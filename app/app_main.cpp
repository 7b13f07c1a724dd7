// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplayer: the desktop player. Start-up in this order: the command line
// (--help and --version are answered before anything else), single
// instance, song player, file association, skin and font, the window with
// its controls, the desktop's media-player interface, the update timer, the
// module named on the command line; then the event loop until the close tab
// or a character key ends it.
#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/about.h"
#include "app/association.h"
#include "app/mpris.h"
#include "app/player_ui.h"
#include "app/player_window.h"
#include "app/single_instance.h"
#include "app/skin.h"
#include "cli/program.h"
#include "player/player.h"
#if ZPM_HAVE_AUDIO
#include "app/sound_player_output.h"
#endif

namespace {

// A newer player asked this one to end: at once, without stopping the song;
// the sound output ends with the process. The socket goes first so that the
// newer player can take the name.
[[noreturn]] void app_exit_at_once(zpm::app::SingleInstance& instance) {
    instance.release();
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zpm::app;

    CLI::App cli{"zpmplayer: the skinned desktop player for ZPM song modules.\n"
                 "The newest player started is the one that plays: starting another ends it.",
                 "zpmplayer"};
    std::string file;
    cli.add_option("file", file,
                   "ZPM module to play at start (put it after -- when it starts with -). The player holds one "
                   "song: to play another, start zpmplayer with it, or open it (Open..., a drop, the desktop)");
    cli.set_version_flag("--version", std::string("zpmplayer ") + kPlayerVersion + "\n" + kPlayerCopyright +
                                          "\nLicence: " + kPlayerLicence);
    cli.allow_extras();
    cli.footer("Control it from the desktop as well: media keys, the sound menu, or playerctl -p zpmplayer.\n"
               "Examples:\n"
               "  zpmplayer song.zpm\n"
               "  zpmplayer -- -odd-name.zpm");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version print to standard output: a text that did
        // not arrive there is a failure.
        return zpm::cli::finish_standard_output("zpmplayer", cli.exit(e));
    }
    // Further arguments are Qt's options, or more files: those are named,
    // since only one song plays.
    for (const std::string& extra : cli.remaining())
        if (!extra.empty() && extra[0] != '-')
            std::fprintf(stderr, "zpmplayer: %s: not played; the player plays one song at a time\n", extra.c_str());

#if ZPM_HAVE_AUDIO
    // ALSA's own diagnostics go nowhere: the reason reaches the user through
    // the output's error text, in one line.
    zpm::sound_quiet_library_messages();
#endif
    QApplication app(argc, argv);
    app.setApplicationName(kInstanceName);
    app.setApplicationVersion(kPlayerVersion);
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    app.setWindowIcon(player_icon());

    QString why;
    const QString socket_path = instance_socket_path(&why);
    SingleInstance instance(socket_path);
    if (socket_path.isEmpty())
        std::fprintf(stderr, "zpmplayer: %s; older players are not ended\n", qPrintable(why));
    else if (instance.claim() == ClaimResult::failed)
        std::fprintf(stderr, "zpmplayer: %s: cannot listen; older players are not ended\n", qPrintable(socket_path));

#if ZPM_HAVE_AUDIO
    zpm::SoundPlayerOutput output;
#endif
    zpm::PlayerPtr player = zpm::player_create();
#if ZPM_HAVE_AUDIO
    zpm::player_set_output(*player, &output);
#else
    zpm::player_set_output(*player, nullptr);
#endif

    app_register_association(xdg_dirs_from_environment(), QCoreApplication::applicationFilePath(),
                             CacheUpdate::detached);

    SkinPictures pictures = load_skin_pictures();
    add_display_font();   // without it the texts show a substitute face

    PlayerWindow window(pictures);
    paint_layered_background(window, pictures.skin, 255);
    PlayerUi ui(*player, window);
#if ZPM_HAVE_AUDIO
    ui.sound_problem = [&output]() -> QString {
        return output.is_open() ? QString() : QString::fromStdString(output.error());
    };
#else
    ui.sound_problem = [] { return QString("this build has no sound output"); };
#endif
    QObject::connect(&instance, &SingleInstance::activate_received, [&instance] { app_exit_at_once(instance); });
    QObject::connect(&ui, &PlayerUi::exit_requested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    Mpris mpris(ui);
    mpris.register_on_session_bus();

    if (QScreen* screen = QGuiApplication::primaryScreen()) window.place_centred(screen->geometry());
    window.show();

    ui.start_timer();
    if (!file.empty()) ui.choose_module(QString::fromLocal8Bit(file.c_str()));

    app.exec();
    // The loop ended through the close tab or a key, which stopped and closed the song.
    zpm::player_close(*player);
    return 0;
}
