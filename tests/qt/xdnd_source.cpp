// Another program's drag, as a file manager makes it: an X client of its own
// that speaks XDND to the target window through the X server and hands over
// a URI list when asked for it.
//   byteshift_xdnd_source <window> <x> <y> <uri-list>
// window is the target's top-level window (decimal), x and y a point in root
// coordinates, uri-list the text/uri-list to offer. Exit status: 0 when the
// target took the drop and said it was finished, 1 when it refused the drag,
// 2 when anything else happened (no answer in time included).
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kXdndVersion = 5;
// Far beyond any answer; only a target that never answers hits it.
constexpr std::chrono::seconds kAnswerLimit{15};

struct Atoms {
  xcb_atom_t enter, position, status, drop, finished, leave, selection, actionCopy, uriList,
      targets, timestampProperty;
};

xcb_atom_t atomNamed(xcb_connection_t* x, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(x, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

Atoms internAtoms(xcb_connection_t* x) {
  return {atomNamed(x, "XdndEnter"),          atomNamed(x, "XdndPosition"),
          atomNamed(x, "XdndStatus"),         atomNamed(x, "XdndDrop"),
          atomNamed(x, "XdndFinished"),       atomNamed(x, "XdndLeave"),
          atomNamed(x, "XdndSelection"),      atomNamed(x, "XdndActionCopy"),
          atomNamed(x, "text/uri-list"),      atomNamed(x, "TARGETS"),
          atomNamed(x, "BYTESHIFT_XDND_TIME")};
}

class DragSource {
 public:
  DragSource(xcb_connection_t* x, xcb_window_t target, std::string uriList)
      : x_(x), atoms_(internAtoms(x)), target_(target), uriList_(std::move(uriList)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_)).data;
    window_ = xcb_generate_id(x_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    xcb_flush(x_);
  }

  // The whole drag, from the enter to the target's finish.
  int run(std::int16_t rootX, std::int16_t rootY) {
    // A drag starts with a button press, whose time a source uses for the
    // selection and the messages; a change of our own property tells it.
    const std::optional<xcb_timestamp_t> time = serverTime();
    if (!time) {
      return 2;
    }
    time_ = *time;
    xcb_set_selection_owner(x_, window_, atoms_.selection, time_);
    send(atoms_.enter, {window_, kXdndVersion << 24, atoms_.uriList, XCB_ATOM_NONE, XCB_ATOM_NONE});
    send(atoms_.position, {window_, 0,
                           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(rootX)) << 16) |
                               static_cast<std::uint16_t>(rootY),
                           time_, atoms_.actionCopy});
    const std::optional<xcb_client_message_event_t> status = awaitMessage(atoms_.status);
    if (!status) {
      return 2;
    }
    if ((status->data.data32[1] & 1U) == 0) {
      send(atoms_.leave, {window_, 0, 0, 0, 0});
      return 1;
    }
    send(atoms_.drop, {window_, 0, time_, 0, 0});
    const std::optional<xcb_client_message_event_t> finished = awaitMessage(atoms_.finished);
    return finished && (finished->data.data32[1] & 1U) != 0 ? 0 : 2;
  }

 private:
  void send(xcb_atom_t type, const std::vector<std::uint32_t>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target_;
    message.type = type;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) {
      message.data.data32[i] = data[i];
    }
    xcb_send_event(x_, 0, target_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(x_);
  }

  std::optional<xcb_timestamp_t> serverTime() {
    xcb_change_property(x_, XCB_PROP_MODE_REPLACE, window_, atoms_.timestampProperty,
                        XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(x_);
    std::optional<xcb_timestamp_t> time;
    awaitEvent([&](xcb_generic_event_t& event) {
      if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
      }
      time = reinterpret_cast<xcb_property_notify_event_t&>(event).time;
      return true;
    });
    return time;
  }

  // Waits for the target's message of this type, answering its requests for
  // the data meanwhile.
  std::optional<xcb_client_message_event_t> awaitMessage(xcb_atom_t type) {
    std::optional<xcb_client_message_event_t> found;
    awaitEvent([&](xcb_generic_event_t& event) {
      const std::uint8_t kind = event.response_type & 0x7f;
      if (kind == XCB_SELECTION_REQUEST) {
        answer(reinterpret_cast<xcb_selection_request_event_t&>(event));
        return false;
      }
      if (kind != XCB_CLIENT_MESSAGE) {
        return false;
      }
      const auto& message = reinterpret_cast<xcb_client_message_event_t&>(event);
      if (message.type != type) {
        return false;
      }
      found = message;
      return true;
    });
    return found;
  }

  void answer(const xcb_selection_request_event_t& request) {
    xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    if (request.target == atoms_.uriList) {
      xcb_change_property(x_, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms_.uriList, 8,
                          static_cast<std::uint32_t>(uriList_.size()), uriList_.data());
    } else if (request.target == atoms_.targets) {
      const xcb_atom_t offered[] = {atoms_.targets, atoms_.uriList};
      xcb_change_property(x_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                          2, offered);
    } else {
      property = XCB_ATOM_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(x_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(x_);
  }

  // Hands each event to done until it says so, or the time is up.
  template <typename Done>
  void awaitEvent(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      while (xcb_generic_event_t* raw = xcb_poll_for_event(x_)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
        if (done(*event)) {
          return;
        }
      }
      if (xcb_connection_has_error(x_) != 0) {
        return;
      }
      pollfd connection{xcb_get_file_descriptor(x_), POLLIN, 0};
      static_cast<void>(::poll(&connection, 1, 100));
    }
  }

  xcb_connection_t* x_;
  Atoms atoms_;
  xcb_window_t target_;
  std::string uriList_;
  xcb_window_t window_ = 0;
  xcb_timestamp_t time_ = XCB_CURRENT_TIME;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    return 64;
  }
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(x.get()) != 0) {
    std::fprintf(stderr, "no X server\n");
    return 2;
  }
  DragSource source(x.get(), static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 10)),
                    argv[4]);
  return source.run(static_cast<std::int16_t>(std::atoi(argv[2])),
                    static_cast<std::int16_t>(std::atoi(argv[3])));
}
