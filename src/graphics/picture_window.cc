#include "graphics/picture_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#if VELOR_HAVE_SDL2
#include <SDL.h>
#include <dlfcn.h>
#endif

namespace velor {

// Messages between this process and the window's, each a type byte and a
// 32-bit body length, then the body.
//   to the window:   'F' frame: top, count (int32 each), count rows of bytes
//                    'Q' close the window
//   from the window: 'R' ready: scale (int32)      'E' cannot open: reason
//                    'D' frame drawn               'K' key: scan, character
//                    'C' closed by the user
namespace {

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool sendMessage(int fd, char type, const std::string& body) {
  char head[5];
  head[0] = type;
  const uint32_t len = static_cast<uint32_t>(body.size());
  std::memcpy(head + 1, &len, 4);
  return writeAll(fd, head, 5) && writeAll(fd, body.data(), body.size());
}

// Reads exactly size bytes, waiting at most timeoutMs for each part
// (negative: for ever); false at the end of the stream or on the timeout.
bool readAll(int fd, void* data, size_t size, int timeoutMs) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    pollfd pf{fd, POLLIN, 0};
    int r = ::poll(&pf, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

constexpr uint32_t kMaxBody = 16u << 20;

}  // namespace

Key pcKeyOfSdlKey(int code) {
#if VELOR_HAVE_SDL2
  struct Named {
    int code;
    uint8_t scan;
    char ch;
  };
  static const Named kNamed[] = {
      {SDLK_ESCAPE, scan::kEsc, 27},      {SDLK_RETURN, scan::kEnter, 13},
      {SDLK_KP_ENTER, scan::kEnter, 13},  {SDLK_BACKSPACE, scan::kBackspace, 8},
      {SDLK_TAB, scan::kTab, 9},          {SDLK_UP, scan::kUp, 0},
      {SDLK_DOWN, scan::kDown, 0},        {SDLK_LEFT, scan::kLeft, 0},
      {SDLK_RIGHT, scan::kRight, 0},      {SDLK_HOME, scan::kHome, 0},
      {SDLK_END, scan::kEnd, 0},          {SDLK_PAGEUP, scan::kPgUp, 0},
      {SDLK_PAGEDOWN, scan::kPgDn, 0},    {SDLK_INSERT, scan::kIns, 0},
      {SDLK_DELETE, scan::kDel, 0},
  };
  for (const auto& n : kNamed)
    if (code == n.code) return Key{n.scan, n.ch};
  if (code >= SDLK_F1 && code <= SDLK_F10) return Key{static_cast<uint8_t>(59 + (code - SDLK_F1)), 0};
#else
  (void)code;
#endif
  return Key{};
}

bool PictureWindow::displayNamed() {
#if VELOR_HAVE_SDL2
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
#else
  return false;
#endif
}

#if VELOR_HAVE_SDL2
namespace {

// SDL2 is opened in the window's process only, when a window is asked for.
// Linked at start, it and the display and sound libraries it pulls in (some
// fifty) would cost every run, a plain script included, about 7 ms and
// 5 MiB before the first command.
constexpr char kSdlLibrary[] = "libSDL2-2.0.so.0";

struct Sdl {
  decltype(&::SDL_SetHint) SetHint = nullptr;
  decltype(&::SDL_Init) Init = nullptr;
  decltype(&::SDL_Quit) Quit = nullptr;
  decltype(&::SDL_GetError) GetError = nullptr;
  decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
  decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
  decltype(&::SDL_GetDisplayBounds) GetDisplayBounds = nullptr;
  decltype(&::SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&::SDL_CreateRenderer) CreateRenderer = nullptr;
  decltype(&::SDL_CreateTexture) CreateTexture = nullptr;
  decltype(&::SDL_UpdateTexture) UpdateTexture = nullptr;
  decltype(&::SDL_RenderClear) RenderClear = nullptr;
  decltype(&::SDL_RenderCopy) RenderCopy = nullptr;
  decltype(&::SDL_RenderPresent) RenderPresent = nullptr;
  decltype(&::SDL_PollEvent) PollEvent = nullptr;
};

template <class F>
bool symbol(void* lib, const char* name, F& f, std::string& why) {
  f = reinterpret_cast<F>(::dlsym(lib, name));
  if (!f) why = std::string(kSdlLibrary) + " lacks " + name;
  return f != nullptr;
}

// Loads SDL2; false, with the reason and what to install, when it is not there.
bool loadSdl(Sdl& s, std::string& why) {
  void* lib = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* e = ::dlerror();
    why = std::string("the window needs SDL2 (") + (e ? e : kSdlLibrary) + "): apt-get install libsdl2-2.0-0";
    return false;
  }
  return symbol(lib, "SDL_SetHint", s.SetHint, why) && symbol(lib, "SDL_Init", s.Init, why) &&
         symbol(lib, "SDL_Quit", s.Quit, why) && symbol(lib, "SDL_GetError", s.GetError, why) &&
         symbol(lib, "SDL_GetCurrentVideoDriver", s.GetCurrentVideoDriver, why) &&
         symbol(lib, "SDL_GetDisplayUsableBounds", s.GetDisplayUsableBounds, why) &&
         symbol(lib, "SDL_GetDisplayBounds", s.GetDisplayBounds, why) &&
         symbol(lib, "SDL_CreateWindow", s.CreateWindow, why) &&
         symbol(lib, "SDL_CreateRenderer", s.CreateRenderer, why) &&
         symbol(lib, "SDL_CreateTexture", s.CreateTexture, why) &&
         symbol(lib, "SDL_UpdateTexture", s.UpdateTexture, why) &&
         symbol(lib, "SDL_RenderClear", s.RenderClear, why) && symbol(lib, "SDL_RenderCopy", s.RenderCopy, why) &&
         symbol(lib, "SDL_RenderPresent", s.RenderPresent, why) && symbol(lib, "SDL_PollEvent", s.PollEvent, why);
}

// The window's process: opens the window, then serves frames and reports
// keys until told to close, the user closes it, or this process's parent
// goes away.  Never returns.
[[noreturn]] void runWindow(int fd, int width, int height, const std::array<uint32_t, 16>& palette) {
  // No terminal for this process: whatever SDL or the display libraries
  // print must not land on the text screen.
  int devnull = ::open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    ::dup2(devnull, STDIN_FILENO);
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
  }
  // Ctrl-C at the terminal is for the interpreter, which then closes this.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);
  auto fail = [&](const std::string& why) {
    sendMessage(fd, 'E', why);
    ::_exit(1);
  };
  Sdl sdl;
  if (std::string why; !loadSdl(sdl, why)) fail(why);
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  if (sdl.Init(SDL_INIT_VIDEO) != 0) fail(sdl.GetError());
  // SDL falls back on drivers that show nothing (offscreen, the console's
  // frame buffer) when the display named cannot be reached: a window there
  // would wait for keys nobody can type.
  const char* driver = sdl.GetCurrentVideoDriver();
  if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    fail(std::string("cannot reach the display ") + (x && *x ? x : w ? w : ""));
  }
  SDL_Rect bounds{0, 0, width, height};
  if (sdl.GetDisplayUsableBounds(0, &bounds) != 0) sdl.GetDisplayBounds(0, &bounds);
  // Room for the title bar of a window manager.
  int scale = std::max(1, std::min(bounds.w / width, (bounds.h - 32) / height));
  SDL_Window* window = sdl.CreateWindow("VELOR plot", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width * scale, height * scale, SDL_WINDOW_SHOWN);
  if (!window) fail(sdl.GetError());
  SDL_Renderer* renderer = sdl.CreateRenderer(window, -1, 0);
  if (!renderer) renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) fail(sdl.GetError());
  SDL_Texture* texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture) fail(sdl.GetError());
  std::vector<uint32_t> argb(static_cast<size_t>(width) * height, 0xFF000000u | palette[0]);
  auto present = [&] {
    sdl.UpdateTexture(texture, nullptr, argb.data(), width * 4);
    sdl.RenderClear(renderer);
    sdl.RenderCopy(renderer, texture, nullptr, nullptr);
    sdl.RenderPresent(renderer);
  };
  present();
  std::string ready(4, '\0');
  std::memcpy(ready.data(), &scale, 4);
  if (!sendMessage(fd, 'R', ready)) ::_exit(0);

  auto sendKey = [&](Key k) {
    std::string body{static_cast<char>(k.scan), k.ch};
    if (!sendMessage(fd, 'K', body)) ::_exit(0);
  };
  std::string body;
  for (;;) {
    SDL_Event ev;
    while (sdl.PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT:
          sendMessage(fd, 'C', "");
          sdl.Quit();
          ::_exit(0);
        case SDL_WINDOWEVENT:
          if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
            sendMessage(fd, 'C', "");
            sdl.Quit();
            ::_exit(0);
          }
          if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
              ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            present();
          break;
        case SDL_KEYDOWN: {
          Key k = pcKeyOfSdlKey(ev.key.keysym.sym);
          if (k.scan != 0) sendKey(k);
          break;
        }
        case SDL_TEXTINPUT:
          for (const char* p = ev.text.text; *p; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 32 && c < 127) sendKey(Key{scan::forChar(static_cast<char>(c)), static_cast<char>(c)});
          }
          break;
        default:
          break;
      }
    }
    pollfd pf{fd, POLLIN, 0};
    int r = ::poll(&pf, 1, 10);
    if (r < 0 && errno != EINTR) ::_exit(0);
    if (r <= 0) continue;
    char head[5];
    uint32_t len = 0;
    if (!readAll(fd, head, 5, 2000)) ::_exit(0);
    std::memcpy(&len, head + 1, 4);
    if (len > kMaxBody) ::_exit(1);
    body.resize(len);
    if (len > 0 && !readAll(fd, body.data(), len, 2000)) ::_exit(0);
    if (head[0] == 'Q') {
      sdl.Quit();
      ::_exit(0);
    }
    if (head[0] == 'F' && len >= 8) {
      int32_t top = 0, count = 0;
      std::memcpy(&top, body.data(), 4);
      std::memcpy(&count, body.data() + 4, 4);
      if (top >= 0 && count >= 0 && top + count <= height &&
          len == 8u + static_cast<uint32_t>(count) * static_cast<uint32_t>(width)) {
        const auto* src = reinterpret_cast<const uint8_t*>(body.data() + 8);
        uint32_t* dst = argb.data() + static_cast<size_t>(top) * width;
        for (size_t k = 0, n = static_cast<size_t>(count) * width; k < n; ++k)
          dst[k] = 0xFF000000u | palette[src[k] & 15];
        present();
      }
      if (!sendMessage(fd, 'D', "")) ::_exit(0);
    }
  }
}

}  // namespace
#endif

std::unique_ptr<PictureWindow> PictureWindow::open(int width, int height,
                                                   const std::array<uint32_t, 16>& palette,
                                                   std::string& why) {
#if VELOR_HAVE_SDL2
  if (!displayNamed()) {
    why = "no display (DISPLAY is not set)";
    return nullptr;
  }
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    why = std::string("cannot start the window: ") + std::strerror(errno);
    return nullptr;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    why = std::string("cannot start the window: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return nullptr;
  }
  if (pid == 0) {
    ::close(fds[0]);
    runWindow(fds[1], width, height, palette);
  }
  ::close(fds[1]);
  std::unique_ptr<PictureWindow> w(new PictureWindow(pid, fds[0], width, height));
  char type = 0;
  std::string body;
  // Opening a window on a remote or slow display can take a while.
  if (!w->readMessage(type, body, 10000) || (type != 'R' && type != 'E')) {
    why = "the window could not be opened";
    return nullptr;
  }
  if (type == 'E') {
    why = body.empty() ? "the window could not be opened" : body;
    return nullptr;
  }
  if (body.size() == 4) std::memcpy(&w->scale_, body.data(), 4);
  return w;
#else
  (void)width;
  (void)height;
  (void)palette;
  why = "this VELOR was built without SDL2";
  return nullptr;
#endif
}

PictureWindow::PictureWindow(pid_t child, int fd, int width, int height)
    : child_(child), fd_(fd), width_(width), height_(height) {}

PictureWindow::~PictureWindow() { finish(); }

void PictureWindow::finish() {
  if (fd_ >= 0) {
    if (!lost_ && !closed_) sendMessage(fd_, 'Q', "");
    ::shutdown(fd_, SHUT_WR);
  }
  if (child_ > 0) {
    // The window's process ends on its own once told or once the stream
    // ends; one that hangs in its display library is stopped.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    pid_t r = 0;
    while ((r = ::waitpid(child_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      ::usleep(5000);
    if (r == 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
    }
    child_ = -1;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool PictureWindow::readMessage(char& type, std::string& body, int timeoutMs) {
  char head[5];
  if (fd_ < 0 || !readAll(fd_, head, 5, timeoutMs)) return false;
  uint32_t len = 0;
  std::memcpy(&len, head + 1, 4);
  if (len > kMaxBody) return false;
  body.resize(len);
  if (len > 0 && !readAll(fd_, body.data(), len, 2000)) return false;
  type = head[0];
  return true;
}

bool PictureWindow::show(const IndexRaster& raster, int top, int bottom) {
  if (lost_ || closed_) return false;
  top = std::max(top, 0);
  bottom = std::min(bottom, std::min(raster.height, height_) - 1);
  if (top > bottom) return true;
  const int count = bottom - top + 1;
  std::string body(8 + static_cast<size_t>(count) * width_, '\0');
  const int32_t t = top, c = count;
  std::memcpy(body.data(), &t, 4);
  std::memcpy(body.data() + 4, &c, 4);
  for (int y = 0; y < count; ++y)
    std::memcpy(body.data() + 8 + static_cast<size_t>(y) * width_,
                raster.pixels + static_cast<size_t>(top + y) * raster.stride,
                static_cast<size_t>(std::min(width_, raster.width)));
  if (!sendMessage(fd_, 'F', body)) {
    lost_ = true;
    return false;
  }
  // Keys typed meanwhile wait in the queue; the drawn frame ends the wait.
  for (;;) {
    char type = 0;
    std::string msg;
    if (!readMessage(type, msg, 5000)) {
      lost_ = true;
      return false;
    }
    if (type == 'D') return true;
    if (type == 'K' && msg.size() == 2) keys_.push_back(Key{static_cast<uint8_t>(msg[0]), msg[1]});
    if (type == 'C') {
      closed_ = true;
      return false;
    }
  }
}

PictureWindow::Event PictureWindow::nextKey(Key& key, int timeoutMs) {
  for (;;) {
    if (!keys_.empty()) {
      key = keys_.front();
      keys_.pop_front();
      return Event::kKey;
    }
    if (closed_) return Event::kClosed;
    if (lost_) return Event::kLost;
    // Whether a message has begun, before reading it whole: a message that
    // stops half-way is a lost window, a silence is not.
    pollfd pf{fd_, POLLIN, 0};
    const int r = ::poll(&pf, 1, timeoutMs);
    if (r < 0 && errno != EINTR) {
      lost_ = true;
      continue;
    }
    if (r <= 0) return Event::kNone;
    char type = 0;
    std::string msg;
    if (!readMessage(type, msg, 2000)) {
      lost_ = true;
      continue;
    }
    if (type == 'K' && msg.size() == 2) keys_.push_back(Key{static_cast<uint8_t>(msg[0]), msg[1]});
    if (type == 'C') closed_ = true;
  }
}

}  // namespace velor
