// A chat over the runtime's network game: one copy hosts, others join, each
// under a name, and what one says reaches all the others. Run it as
//   build/examples/net_chat/net_chat host PORT NAME [LINE...]
//   build/examples/net_chat/net_chat join HOST PORT NAME [LINE...]
// PORT is 1 to 65535, NAME 1 to 127 bytes and each LINE 1 to 1024 bytes, as
// the game carries them; anything else is refused with a usage line and
// status 2. Type and press Return to say something; Esc leaves. Lines given
// after the name are said for you, as a scripted talk: the host says its
// first line when a guest arrives, each side says its next line when it
// hears one, and a side with nothing left to say leaves when it hears one
// more line or is alone again. Everything said and heard is printed as well
// as shown. It writes no files of its own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/program_end.h"
#include "core/rt_string.h"
#include "frame/command_line_split.h"
#include "frame/netgame_commands.h"
#include "frame/program_hooks.h"
#include "frame/runtime_state.h"
#include "frame/show_screen.h"
#include "gfx2d/gfx_commands.h"
#include "input/input_devices.h"

namespace {

constexpr int WIDTH = 400, HEIGHT = 240, LINE_HEIGHT = 14;
// What the game carries (frame/netgame_commands.h): a longer name would be
// cut, a longer line not sent, and an empty line reads as no line at all.
constexpr size_t NAME_MAX = 127, LINE_MAX = 1024;
// Asking the host who is there is a round trip: twice a second is enough.
constexpr int ROSTER_EVERY_FRAMES = 30;

struct Player {
    int id;
    std::string name;
};

struct Chat {
    int me = 0;                       // our player's id, which the host gave out
    std::string my_name;
    std::vector<Player> others;       // everyone else, as the host last told us
    bool had_company = false;         // someone else has been here
    std::vector<std::string> script;  // lines still to say, first first
    std::vector<std::string> shown;   // the conversation on screen
    std::string typed;                // the line being typed
};

// The command line, read before start-up (see project_settings).
struct Arguments {
    bool host = false;
    std::string address;  // the host's, when joining
    int port = 0;
    std::string name;
    std::vector<std::string> script;
};
Arguments g_arguments;

// A port as typed: digits only, 1 to 65535; 0 for anything else. The
// runtime's reader stops at the first non-digit ("27x10" reads as 27) and
// holds a too long number at its limit, so the digits are checked first.
int port_of(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int port = text_to_int(text.c_str());
    return port <= 65535 ? port : 0;
}

// The command line into g_arguments; false when it is not one we take.
bool read_arguments() {
    // The command line holds the program's own name first, then its arguments.
    const std::vector<std::string> args = command_line_split(command_line_string_get().c_str());
    const bool host = args.size() >= 4 && args[1] == "host";
    const bool join = args.size() >= 5 && args[1] == "join";
    if (!host && !join) return false;
    const size_t name_at = host ? 3 : 4;
    Arguments& a = g_arguments;
    a.host = host;
    if (join) a.address = args[2];
    a.port = port_of(args[name_at - 1]);
    a.name = args[name_at];
    a.script.assign(args.begin() + name_at + 1, args.end());
    if ((join && a.address.empty()) || a.port == 0 || a.name.empty() || a.name.size() > NAME_MAX) return false;
    return std::all_of(a.script.begin(), a.script.end(),
                       [](const std::string& line) { return !line.empty() && line.size() <= LINE_MAX; });
}

void note(Chat& chat, const std::string& line) {
    std::printf("%s\n", line.c_str());
    chat.shown.push_back(line);
}

void say(Chat& chat, const std::string& text) {
    const RtString line(text.c_str());
    // To 0: every other player. A typed line may be too long to send.
    if (net_player_send_message_cmd(chat.me, 0, &line))
        note(chat, chat.my_name + ": " + text);
    else
        note(chat, "not sent: " + text);
}

// Says the next scripted line; false when there is none left.
bool say_next(Chat& chat) {
    if (chat.script.empty()) return false;
    say(chat, chat.script.front());
    chat.script.erase(chat.script.begin());
    return true;
}

std::string name_of(const Chat& chat, int id) {
    for (const Player& p : chat.others)
        if (p.id == id) return p.name;
    return net_player_name_cmd(id).c_str();  // "NO_DATA" once the player has gone
}

bool has(const std::vector<Player>& players, int id) {
    return std::any_of(players.begin(), players.end(), [id](const Player& p) { return p.id == id; });
}

// Asks the host for the players and notes who came and who went.
void refresh_others(Chat& chat) {
    const int count = net_player_count_cmd();
    if (count == 0) return;  // no answer: we at least are there
    std::vector<Player> now;
    for (int i = 0; i < count; ++i) {
        const int id = net_player_id_at_cmd(i);
        if (id != 0 && id != chat.me) now.push_back({id, name_of(chat, id)});
    }
    for (const Player& p : now)
        if (!has(chat.others, p.id)) note(chat, p.name + " is here");
    for (const Player& o : chat.others)
        if (!has(now, o.id)) note(chat, o.name + " left");
    chat.others = now;
    if (!now.empty()) chat.had_company = true;
}

// Takes what was typed since the last frame; Return says the line.
void read_keyboard(Chat& chat) {
    for (RtString c = typed_char_cmd(); c.length > 0; c = typed_char_cmd()) {
        if (c.data[0] == '\n') {  // Return arrives as a line feed
            if (!chat.typed.empty()) say(chat, chat.typed);
            chat.typed.clear();
        } else if (c.data[0] == '\b') {
            if (!chat.typed.empty()) chat.typed.pop_back();
        } else {
            chat.typed += c.data[0];
        }
    }
}

void draw(const Chat& chat) {
    gfx_clear_screen(0x302010);
    const int rows = HEIGHT / LINE_HEIGHT - 2;  // the last lines, and the one being typed
    const size_t first = chat.shown.size() > size_t(rows) ? chat.shown.size() - rows : 0;
    for (size_t i = first; i < chat.shown.size(); ++i)
        gfx_print(chat.shown[i].c_str(), 6, 4 + double(i - first) * LINE_HEIGHT, 1);
    gfx_print(("> " + chat.typed).c_str(), 6, HEIGHT - LINE_HEIGHT - 4, 1);
}

}  // namespace

void project_settings() {
    // The command line is read before start-up, so that a wrong one is
    // refused before a window opens; nothing has started yet that
    // program_end would have to end.
    if (!read_arguments()) {
        std::fprintf(stderr,
                     "usage: net_chat host PORT NAME [LINE...] | net_chat join HOST PORT NAME [LINE...]\n"
                     "  PORT 1-65535, NAME 1-%zu bytes, each LINE 1-%zu bytes\n",
                     NAME_MAX, LINE_MAX);
        std::exit(2);
    }
    g_project_settings.screen_width = WIDTH;
    g_project_settings.screen_height = HEIGHT;
    title_string_get() = "Net chat";
}

const NamedSub* program_named_subs() {
    static const NamedSub none[] = {{nullptr, ""}};
    return none;
}

int game_main() {
    // Line by line, so that a script reading our output sees each line at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A chat must keep listening while its window is behind another one.
    auto_pause_enable(0);

    const Arguments& args = g_arguments;
    Chat chat;
    chat.my_name = args.name;
    chat.script = args.script;

    // The host serves the game and takes part in it over its own connection.
    // A session that cannot start ends the program with a failure status.
    if (args.host) {
        if (!net_session_host_cmd(args.port)) {
            std::fprintf(stderr, "cannot host on port %d\n", args.port);
            program_end_mark_fatal(1);
            program_end();
        }
        std::printf("hosting on port %d\n", args.port);
    } else {
        const RtString address(args.address.c_str());
        if (!net_session_join_cmd(&address, args.port)) {
            std::fprintf(stderr, "cannot join %s:%d\n", args.address.c_str(), args.port);
            program_end_mark_fatal(1);
            program_end();
        }
        std::printf("joined %s:%d\n", args.address.c_str(), args.port);
    }
    const RtString name(chat.my_name.c_str());
    chat.me = net_player_create_cmd(&name);
    std::printf("%s is player %d\n", chat.my_name.c_str(), chat.me);

    const bool scripted = !chat.script.empty();
    bool opened = false;
    for (int frame = 0;; ++frame) {
        if (frame % ROSTER_EVERY_FRAMES == 0) refresh_others(chat);
        bool leave = scripted && chat.script.empty() && chat.had_company && chat.others.empty();
        if (args.host && scripted && !opened && !chat.others.empty()) opened = say_next(chat);

        // Messages wait in our player's queue, oldest first; "" when none is left.
        for (RtString text = net_player_read_message_cmd(chat.me); text.length > 0;
             text = net_player_read_message_cmd(chat.me)) {
            note(chat, name_of(chat, net_last_message_sender_cmd()) + ": " + text.c_str());
            if (scripted && !say_next(chat)) leave = true;
        }
        // A guest's session ends when the host's connection closes.
        if (!net_session_is_running_cmd()) {
            note(chat, "the chat is closed");
            leave = true;
        }
        if (leave) {
            note(chat, chat.my_name + " leaves");
            program_end();  // tells the host that our player is gone
        }

        read_keyboard(chat);
        draw(chat);
        show_screen();  // Esc ends the program here
    }
}
