/* Stand-in for the programs the launcher starts (the San Andreas game, the
 * GTA V client's updater.exe, the self-update program). It records how it
 * was started in "launched.txt" in its working folder (mode 0600), prints a
 * line saying so and, when it has a display, shows it in a small window.
 *
 * The POSIX platform layer hands the exact command line in
 * KESTREL_COMMAND_LINE (argv only has it split on blanks), so that variable
 * wins; without it the arguments are joined with single blanks. On Windows
 * the process's own command line is the exact one.
 *
 * KESTREL_STANDIN_SECONDS: how long the window stays (default 120, 0 for no
 * window). A key press, a click or closing the window ends it earlier. The
 * self-update stand-in ("kestrel-launcher-updater.exe") never shows one: it
 * records that it ran and exits. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#define O_CLOEXEC O_NOINHERIT
#endif

#ifdef KESTREL_STANDIN_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>
#include <time.h>
#endif

static const char *baseName(const char *path)
{
    const char *slash = strrchr(path, '/');
#ifdef _WIN32
    const char *backslash = strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash))
        slash = backslash;
#endif
    return slash ? slash + 1 : path;
}

/* One "key=value" line; a value never holds a line break, so the file stays
 * one entry per line (line breaks are written as \n, backslashes as \\). */
static void writeEntry(FILE *out, const char *key, const char *value)
{
    fprintf(out, "%s=", key);
    for (const char *p = value; *p; ++p) {
        if (*p == '\n')
            fputs("\\n", out);
        else if (*p == '\r')
            fputs("\\r", out);
        else if (*p == '\\')
            fputs("\\\\", out);
        else
            fputc(*p, out);
    }
    fputc('\n', out);
}

static void writeRecord(FILE *out, const char *program, const char *folder, const char *commandLine, const char *source,
                        int argc, char **argv)
{
    char number[32];
    writeEntry(out, "program", program);
    writeEntry(out, "folder", folder);
    writeEntry(out, "command_line", commandLine);
    writeEntry(out, "command_line_from", source);
    snprintf(number, sizeof number, "%ld", (long)getpid());
    writeEntry(out, "pid", number);
    snprintf(number, sizeof number, "%d", argc - 1);
    writeEntry(out, "arguments", number);
    for (int i = 1; i < argc; ++i) {
        char key[32];
        snprintf(key, sizeof key, "argument_%d", i);
        writeEntry(out, key, argv[i]);
    }
}

static int replaceFile(const char *from, const char *to)
{
#ifdef _WIN32
    /* rename() does not replace an existing file there. */
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return rename(from, to) == 0;
#endif
}

/* Written beside and renamed, so a reader never sees half a record. */
static int saveRecord(const char *program, const char *folder, const char *commandLine, const char *source, int argc,
                      char **argv)
{
    char scratch[64];
    snprintf(scratch, sizeof scratch, ".launched.txt.%ld", (long)getpid());
    /* Only the owner may read it: the command line can hold the account password. */
    const int fd = open(scratch, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : NULL;
    if (!out && fd >= 0)
        close(fd);
    if (!out) {
        fprintf(stderr, "stand-in: cannot write %s/launched.txt: %s\n", folder, strerror(errno));
        return 0;
    }
    writeRecord(out, program, folder, commandLine, source, argc, argv);
    if (fclose(out) != 0 || !replaceFile(scratch, "launched.txt")) {
        fprintf(stderr, "stand-in: cannot write %s/launched.txt: %s\n", folder, strerror(errno));
        unlink(scratch);
        return 0;
    }
    return 1;
}

static char *joinArguments(int argc, char **argv)
{
    size_t length = 1;
    for (int i = 1; i < argc; ++i)
        length += strlen(argv[i]) + 1;
    char *text = malloc(length);
    if (!text)
        return NULL;
    text[0] = '\0';
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            strcat(text, " ");
        strcat(text, argv[i]);
    }
    return text;
}

#ifdef KESTREL_STANDIN_X11

enum
{
    lineChars = 86,
    maxLines = 24
};

struct Lines
{
    char text[maxLines][lineChars + 1];
    int count;
};

static void addLine(struct Lines *lines, const char *text)
{
    /* Long values wrap at a fixed width, at a blank where there is one. */
    size_t length = strlen(text);
    size_t at = 0;
    do {
        if (lines->count == maxLines)
            return;
        size_t n = length - at;
        if (n > lineChars) {
            n = lineChars;
            for (size_t i = lineChars; i > lineChars / 2; --i) {
                if (text[at + i] == ' ') {
                    n = i + 1;
                    break;
                }
            }
        }
        memcpy(lines->text[lines->count], text + at, n);
        lines->text[lines->count][n] = '\0';
        lines->count++;
        at += n;
    } while (at < length);
}

/* The window is for people watching the demo: the account password that
 * follows "-x" is shown as asterisks (launched.txt keeps the exact line). */
static void maskPassword(char *commandLine)
{
    for (char *p = strstr(commandLine, " -x "); p; p = strstr(p + 1, " -x ")) {
        for (char *c = p + 4; *c && *c != ' '; ++c)
            *c = '*';
    }
}

static void addField(struct Lines *lines, const char *label, const char *value)
{
    const size_t size = strlen(label) + strlen(value) + 2;
    char *text = malloc(size);
    if (!text)
        return;
    snprintf(text, size, "%s %s", label, value);
    addLine(lines, text);
    free(text);
}

static void showWindow(const char *program, const char *folder, const char *commandLine, int seconds)
{
    Display *display = XOpenDisplay(NULL);
    if (!display)
        return;
    struct Lines lines = {.count = 0};
    char heading[512];
    snprintf(heading, sizeof heading, "%s started (demo stand-in)", baseName(program));
    addLine(&lines, heading);
    addLine(&lines, "");
    addField(&lines, "folder:      ", folder);
    char *shown = strdup(*commandLine ? commandLine : "(empty)");
    if (shown) {
        maskPassword(shown);
        addField(&lines, "command line:", shown);
        free(shown);
    }
    addLine(&lines, "");
    addLine(&lines, "Recorded in launched.txt. Press a key or click to close.");

    const int screen = DefaultScreen(display);
    XFontStruct *font = XLoadQueryFont(display, "fixed");
    const int lineHeight = font ? font->ascent + font->descent + 4 : 16;
    const int charWidth = font ? font->max_bounds.width : 8;
    const unsigned width = (unsigned)(charWidth * (lineChars + 2) + 24);
    const unsigned height = (unsigned)(lineHeight * lines.count + 32);
    const unsigned long background = 0x1d2733, foreground = 0xf2f2f2, accent = 0xf0b43c;
    Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 80, 80, width, height, 0, foreground, background);
    XStoreName(display, window, heading);
    XClassHint hint = {.res_name = (char *)"kestrel-standin", .res_class = (char *)"KestrelStandin"};
    XSetClassHint(display, window, &hint);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonPressMask);
    GC gc = XCreateGC(display, window, 0, NULL);
    if (font)
        XSetFont(display, gc, font->fid);
    XMapWindow(display, window);
    XFlush(display);

    const time_t end = time(NULL) + seconds;
    const int fd = ConnectionNumber(display);
    int running = 1;
    while (running) {
        while (running && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == Expose && event.xexpose.count == 0) {
                for (int i = 0; i < lines.count; ++i) {
                    XSetForeground(display, gc, i == 0 ? accent : foreground);
                    XDrawString(display, window, gc, 12, 20 + lineHeight * (i + 1) - 4, lines.text[i],
                                (int)strlen(lines.text[i]));
                }
            } else if (event.type == KeyPress || event.type == ButtonPress) {
                running = 0;
            } else if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == deleteWindow) {
                running = 0;
            }
        }
        const time_t now = time(NULL);
        if (!running || now >= end)
            break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval wait = {.tv_sec = end - now, .tv_usec = 0};
        if (select(fd + 1, &readable, NULL, NULL, &wait) < 0 && errno != EINTR)
            break;
    }
    if (font)
        XFreeFont(display, font);
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

#endif

int main(int argc, char **argv)
{
    const char *program = argc > 0 ? argv[0] : "stand-in";
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder))
        snprintf(folder, sizeof folder, "(unknown)");

#ifdef _WIN32
    const char *given = GetCommandLineA();
    const char *source = "process";
#else
    const char *given = getenv("KESTREL_COMMAND_LINE");
    const char *source = given ? "environment" : "arguments";
#endif
    char *joined = given ? NULL : joinArguments(argc, argv);
    const char *commandLine = given ? given : (joined ? joined : "");

    const int saved = saveRecord(program, folder, commandLine, source, argc, argv);
    printf("%s started in %s\n", baseName(program), folder);
    fflush(stdout);

#ifdef KESTREL_STANDIN_X11
    const char *secondsText = getenv("KESTREL_STANDIN_SECONDS");
    const int seconds = secondsText && *secondsText ? atoi(secondsText) : 120;
    if (seconds > 0 && getenv("DISPLAY") && strcmp(baseName(program), "kestrel-launcher-updater.exe") != 0)
        showWindow(program, folder, commandLine, seconds);
#endif
    free(joined);
    return saved ? 0 : 1;
}
