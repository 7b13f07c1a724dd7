// zpmplayer: the desktop player. Start-up in this order: single instance,
// song player, file association, skin and font, the window with its
// controls, the update timer, the module named on the command line; then the
// event loop until the close tab or a character key ends it.
#include <QApplication>
#include <QScreen>
#include <cstdlib>
#include <memory>

#include "app/association.h"
#include "app/player_ui.h"
#include "app/player_window.h"
#include "app/single_instance.h"
#include "app/skin.h"
#include "player/player.h"
#if ZPM_HAVE_AUDIO
#include "audio/player_output.h"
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
    QApplication app(argc, argv);
    app.setApplicationName("zpmPlayer");

    SingleInstance instance(instance_socket_path());
    instance.claim();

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
    QObject::connect(&instance, &SingleInstance::activate_received, [&instance] { app_exit_at_once(instance); });
    QObject::connect(&ui, &PlayerUi::exit_requested, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    if (QScreen* screen = QGuiApplication::primaryScreen()) window.place_centred(screen->geometry());
    window.show();

    ui.start_timer();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 2) ui.choose_module(args.at(1));

    app.exec();
    // The loop ended through the close tab or a key, which stopped and closed the song.
    zpm::player_close(*player);
    return 0;
}
