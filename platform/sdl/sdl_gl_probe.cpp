// The OpenGL probe in a child process. The child is forked from the window thread, takes nothing
// of the parent's display connection, loads the GL library itself, answers one byte through a
// pipe and ends with _exit, so that none of the parent's exit handlers run in it. Whatever the GL
// library starts or maps goes with the child.
#include "platform/sdl/sdl_gl_probe.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/pl_gl.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace pl {

bool sdl_software_gl_name(const char *renderer) {
    if (!renderer) return false;
    for (const char *soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(renderer, soft)) return true;
    return false;
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

constexpr int kAnswerMs = 5000;  // a child that says nothing by then is killed
constexpr char kHardware = 'h', kSoftware = 's', kUnknown = 'u';

// GLX's entry points and values, taken from the library the child loads (SDL's own choice of
// library, unless SDL_VIDEO_GL_DRIVER names another).
constexpr int kGlxRgba = 4, kGlxDoubleBuffer = 5;
using ChooseVisual = XVisualInfo *(*)(Display *, int, int *);
using CreateContext = void *(*)(Display *, XVisualInfo *, void *, Bool);
using MakeCurrent = Bool (*)(Display *, unsigned long, void *);

char renderer_kind() {
    const char *library = std::getenv("SDL_VIDEO_GL_DRIVER");
    void *gl = dlopen(library && *library ? library : "libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!gl) return kUnknown;
    auto choose = reinterpret_cast<ChooseVisual>(dlsym(gl, "glXChooseVisual"));
    auto create = reinterpret_cast<CreateContext>(dlsym(gl, "glXCreateContext"));
    auto make_current = reinterpret_cast<MakeCurrent>(dlsym(gl, "glXMakeCurrent"));
    auto get_string = reinterpret_cast<SdlGlGetString>(dlsym(gl, "glGetString"));
    if (!choose || !create || !make_current || !get_string) return kUnknown;
    Display *display = XOpenDisplay(nullptr);
    if (!display) return kUnknown;
    int attributes[] = {kGlxRgba, kGlxDoubleBuffer, None};
    XVisualInfo *visual = choose(display, DefaultScreen(display), attributes);
    if (!visual) return kUnknown;
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap | CWBorderPixel, &a);
    void *context = create(display, visual, nullptr, True);
    if (!context || !make_current(display, window, context)) return kUnknown;
    const char *name = reinterpret_cast<const char *>(get_string(gl::renderer));
    if (!name) return kUnknown;
    return sdl_software_gl_name(name) ? kSoftware : kHardware;
}

[[noreturn]] void child(int answer_fd) {
    // A Ctrl+C or a kill meant for the program ends the child at once, whatever the parent's
    // handlers would do.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    const char answer = renderer_kind();
    ssize_t written = write(answer_fd, &answer, 1);
    _exit(written == 1 ? 0 : 1);
}

}  // namespace

GlKind sdl_probe_opengl() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return GlKind::unknown;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return GlKind::unknown;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return GlKind::unknown;
    }
    char answer = kUnknown;
    pollfd p{fds[0], POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, kAnswerMs);
    } while (ready < 0 && errno == EINTR);
    if (ready != 1 || read(fds[0], &answer, 1) != 1) answer = kUnknown;
    if (ready <= 0) kill(pid, SIGKILL);  // silent, or the wait itself failed
    close(fds[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answer == kSoftware ? GlKind::software : answer == kHardware ? GlKind::hardware : GlKind::unknown;
}

#else

GlKind sdl_probe_opengl() {
    return GlKind::unknown;
}

#endif

}  // namespace pl
