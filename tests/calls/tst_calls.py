#!/usr/bin/env python3
# The string-call guard (scripts/check-calls) on a tree of cases, one folder
# each: every way to reach a slot, a signal or a method by a name that the
# run time resolves is refused at its line, and every form the product uses
# (and a few it may use) passes, as does text that only mentions a refused
# form.
# Usage: tst_calls.py <path of check-calls>
import pathlib
import subprocess
import sys
import tempfile
import unittest

GUARD = None
CASE = "launcher/windows/case.cpp"

# (name, source or {path: source}, the "path:line"s refused; empty: it passes)
REFUSED = [
    ("name in a variable", 'const char *name = "toStop";\nQMetaObject::invokeMethod(m_ping, name, Qt::QueuedConnection);',
     {2}),
    ("name as a literal", 'QMetaObject::invokeMethod(m_ping, "toStop", Qt::QueuedConnection);', {1}),
    ("name with arguments", 'QMetaObject::invokeMethod(m_ping, "toUpdate", Q_ARG(qint8, game));', {1}),
    ("stringifying macro", "#define NAME(x) #x\nQMetaObject::invokeMethod(m_ping, NAME(toStop));", {2}),
    ("toolkit's stringifying macro", "QMetaObject::invokeMethod(m_ping, QT_STRINGIFY(toStop));", {1}),
    ("qPrintable", "QMetaObject::invokeMethod(m_ping, qPrintable(name), Qt::QueuedConnection);", {1}),
    ("byte array built", 'const QByteArray name = QByteArray("to") + "Stop";\n'
     "QMetaObject::invokeMethod(m_ping, name.constData(), Qt::QueuedConnection);", {2}),
    ("string built", 'QMetaObject::invokeMethod(m_ping, QString("toStop").toLatin1().constData());', {1}),
    ("byte array literal", 'QMetaObject::invokeMethod(m_ping, QByteArrayLiteral("toStop"));', {1}),
    ("unqualified", 'using namespace std;\ninvokeMethod(m_ping, "toStop");', {2}),
    ("split over lines", 'QMetaObject::invokeMethod(\n    m_ping,\n    "toStop",\n    Qt::QueuedConnection);', {1}),
    ("name and bracket on two lines", "QMetaObject::invokeMethod\n(m_ping, name);", {1}),
    ("name split by a backslash-newline", 'QMetaObject::invoke\\\nMethod(m_ping, "toStop");', {1}),
    ("a blank after the backslash", 'QMetaObject::invoke\\  \nMethod(m_ping, "toStop");', {1}),
    ("a comment in the call", "QMetaObject::invokeMethod(m_ping, /* &PingThread::toStop */ name);", {1}),
    ("lambda called at once", 'QMetaObject::invokeMethod(m_ping, [] { return "toStop"; }(), Qt::QueuedConnection);', {1}),
    ("an overload of a name", "QMetaObject::invokeMethod(m_ping, qOverload<>(name));\n"
     "connect(box, QOverload<int>::of(signalName), this, &setting::onIndex);", {1, 2}),
    ("after a digit separator", "constexpr int limit = 1'000; QMetaObject::invokeMethod(m_ping, name); char c = 'x';",
     {1}),
    ("member pointer and more", "QMetaObject::invokeMethod(m_ping, &PingThread::toStop + name);", {1}),
    ("too many arguments", "QMetaObject::invokeMethod(m_ping, &PingThread::toStop, a, b, c);", {1}),
    ("an #if among the arguments", "QMetaObject::invokeMethod(m_ping,\n#if 0\n    &PingThread::toStop,\n#else\n"
     '    "toStop",\n#endif\n    Qt::QueuedConnection);', {1}),
    ("alias by a macro", '#define CALL QMetaObject::invokeMethod\nCALL(m_ping, "toStop");', {1}),
    ("alias by a macro, a bracket on its next line",
     '#define CALL QMetaObject::invokeMethod\n(m_ping, &PingThread::toStop);\nCALL(m_ping, "toStop");', {1}),
    ("its address", "auto *call = &QMetaObject::invokeMethod;", {1}),
    ("its address, a call after it", "auto *call = &QMetaObject::invokeMethod;\nrun(m_ping, &PingThread::toStop);", {1}),
    ("a global one", "::invokeMethod(m_ping, name);", {1}),
    ("a value made by decltype", "QMetaObject::invokeMethod(m_ping, decltype(name){name});", {1}),
    ("token pasting", "#define JOIN(a, b) a##b\nQMetaObject::JOIN(invo, keMethod)(m_ping, name);", {1}),
    ("digraph token pasting", "#define JOIN(a, b) a%:%:b", {1}),
    ("a universal character name", "QMetaObject::invokeMeth\\u006Fd(m_ping, name);", {1}),
    ("SIGNAL and SLOT", "connect(ui->button, SIGNAL(pressed()), this, SLOT(onPressed()));", {1}),
    ("METHOD", "QTimer::singleShot(0, this, METHOD(onPressed()));", {1}),
    ("connect with two arguments", "connect(ui->button, &QPushButton::pressed);", {1}),
    ("SIGNAL by another name", "#define S SIGNAL\nconnect(a, S(pressed()), b, &B::onPressed);", {1, 2}),
    ("raw codes", 'connect(ui->button, "2pressed()", this, "1onPressed()");', {1}),
    ("raw code in a variable", 'const char *slot = "1onPressed()";\nQTimer::singleShot(0, this, slot);', {1, 2}),
    ("raw code with a blank", 'const char *slot = "1 onPressed(int)";', {1}),
    ("raw code of two literals", 'const char *slot = "1" "onPressed()";', {1}),
    ("raw code on two lines", 'const char *slot = "1"\n    "onPressed()";', {1}),
    ("raw code in escapes", r'const char *slot = "\x31onPressed()";', {1}),
    ("raw code in octal", r'const char *slot = "\061onPressed()";', {1}),
    ("raw code with a line end", r'const char *slot = "1onPressed()\n";', {1}),
    ("raw code as a raw literal", 'const char *slot = R"x(1onPressed())x";', {1}),
    ("raw code in a wide literal", 'const auto *slot = u8"2pressed()";', {1}),
    ("raw code in QStringLiteral", 'm_code = QStringLiteral("1onPressed()");', {1}),
    ("connect: the signal by name", "connect(ui->button, signalName, this, &mainw::onPressed);", {1}),
    ("connect: the slot by name", "connect(ui->button, &QPushButton::pressed, this, slotName);", {1}),
    ("connect: the member form", "connect(ui->button, signalName, slotName);", {1}),
    ("connect by index", "QMetaObject::connect(m_ping, 3, this, 7);", {1}),
    ("connect by meta-methods", "connect(a, a->metaObject()->method(3), b, b->metaObject()->method(5));", {1}),
    ("connect passed on", "template <typename... A>\nauto connect(A &&...a) { return QObject::connect(std::forward<A>(a)...); }",
     {2}),
    ("singleShot by name", "QTimer::singleShot(0, this, name);", {1}),
    ("disconnect by a string", 'disconnect(ui->button, "2" PRESSED, this, nullptr);', {1}),
    ("indexOfMethod with invoke", 'const int i = m_ping->metaObject()->indexOfMethod("toStop()");\n'
     "m_ping->metaObject()->method(i).invoke(m_ping, Qt::QueuedConnection);", {1, 2}),
    ("methods by index", "auto *meta = m_ping->metaObject();\nfor (int i = 0; i < meta->methodCount(); ++i)\n"
     '    if (meta->method(i).name() == "toStop")\n        meta->method(i).invoke(m_ping);', {2, 4}),
    ("an include of a file not read", {CASE: '#include "calls.txt"', "launcher/windows/calls.txt": ""}, {1}),
    ("an include of a file without a suffix", {CASE: '#include "Calls"', "launcher/windows/Calls": ""}, {1}),
    ("an include from outside", '#include "../../tests/support/Calls.h"', {1}),
    ("an include by a macro", "#include CALLS_HEADER", {1}),
    ("a call in an included part", {CASE: '#include "calls.inc"',
                                    "launcher/windows/calls.inc": 'QMetaObject::invokeMethod(m_ping, "toStop");'},
     {"launcher/windows/calls.inc:1"}),
    ("a form", {"launcher/windows/form.ui": "<ui/>"}, {"launcher/windows/form.ui:1"}),
    ("in the services", {"launcher/services/case.h": 'QMetaObject::invokeMethod(m_ping, "toStop");'},
     {"launcher/services/case.h:1"}),
    ("in the starter", {"starter/case.cpp": "QTimer::singleShot(0, this, SLOT(run()));"}, {"starter/case.cpp:1"}),
    ("in the platform layer", {"platform/posix/case.cpp": 'connect(a, "2x()", b, "1y()");'},
     {"platform/posix/case.cpp:1"}),
    ("in the programs' names", {"programs/case.h": 'QMetaObject::invokeMethod(m_ping, "toStop");'},
     {"programs/case.h:1"}),
]

# Each name that only a call by name or index needs, alone in its line.
REFUSED += [(name, source, {1}) for name, source in [
    ("SIGNAL", "const char *signal = SIGNAL(pressed());"),
    ("SLOT", "const char *slot = SLOT(onPressed());"),
    ("METHOD", "const char *method = METHOD(toStop());"),
    ("qFlagLocation", "const char *method = qFlagLocation(name);"),
    ("indexOfMethod", "const int i = meta->indexOfMethod(name);"),
    ("indexOfSlot", "const int i = meta->indexOfSlot(name);"),
    ("indexOfSignal", "const int i = meta->indexOfSignal(name);"),
    ("normalizedSignature", "const QByteArray method = QMetaObject::normalizedSignature(name);"),
    ("QMetaMethod", "const QMetaMethod method = QMetaMethod::fromSignal(&PingThread::finished);"),
    ("methodCount", "const int n = meta->methodCount();"),
    ("methodOffset", "const int n = meta->methodOffset();"),
    ("invoke", "meta->method(i).invoke(m_ping);"),
    ("invokeOnGadget", "meta->method(i).invokeOnGadget(gadget);"),
    ("metacall", "QMetaObject::metacall(m_ping, call, 5, nullptr);"),
    ("qt_metacall", "m_ping->qt_metacall(call, 5, nullptr);"),
    ("qt_static_metacall", "PingThread::qt_static_metacall(m_ping, call, 5, nullptr);"),
    ("InvokeMetaMethod", "const auto call = QMetaObject::InvokeMetaMethod;"),
    ("connectSlotsByName", "QMetaObject::connectSlotsByName(page);"),
]]

PASSED = [
    ("member pointer", "QMetaObject::invokeMethod(m_ping, &PingThread::toStop, Qt::QueuedConnection);"),
    ("lambda with captures over lines",
     "QMetaObject::invokeMethod(\n    m_service, [service = m_service, safe, game, gamePath] "
     "{ service->doCheckUpdate(safe, game, gamePath); },\n    Qt::QueuedConnection);"),
    ("lambda with parameters and a return type", "QMetaObject::invokeMethod(obj, [](int a) mutable -> bool { return a; });"),
    ("lambda in digraphs", "QMetaObject::invokeMethod(m_ping, <:this:> <% toStop(); %>, Qt::QueuedConnection);"),
    ("template member pointer", "QMetaObject::invokeMethod(obj, &Holder<int, bool>::run);\n"
     "QMetaObject::invokeMethod(obj, &Holder<::Foo>::run);\n"
     "QMetaObject::invokeMethod(obj, &::Holder::run);\nQMetaObject::invokeMethod(obj, &Holder<T>::template run<int>);"),
    ("a comparison in an argument", "QMetaObject::invokeMethod(Foo::bar < 2 ? a : b, &T::run);"),
    ("the queued helper", "queued(m_ping, &PingThread::toUpdate, game);\nqueued(m_thread, &Thread::toCheck);"),
    ("the queued helper's body",
     "return QMetaObject::invokeMethod(\n        object,\n        [object, slot, values = std::tuple<std::decay_t"
     "<Parameters>...>(std::forward<Arguments>(args)...)] {\n            std::apply([object, slot](const auto &...each) "
     "{ (object->*slot)(each...); }, values);\n        },\n        Qt::QueuedConnection);"),
    ("connect member pointers", "connect(m_thread, &Thread::progress, this, &ProgramUpdater::onUpdateProgress, "
     "Qt::UniqueConnection);"),
    ("connect a lambda over lines",
     "connect(m_ping, &PingThread::finished, this, [this, current](const QJsonArray &array, qint8 game) {\n"
     "    if (current(game))\n        m_mainw->showServers(array);\n});"),
    ("QObject::connect with a connection type",
     "QObject::connect(\n    thread, &QThread::finished, thread, [worker, home] { handBack(worker, home); }, "
     "Qt::DirectConnection);"),
    ("connect without a context", "connect(timer, &QTimer::timeout, [] {});"),
    ("connect to a signal", "connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);"),
    ("connect an overload", "connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &setting::onIndex);\n"
     "connect(a, qOverload<int, bool>(&A::changed), this, [](int, bool) {});\n"
     "connect(s, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error), this, &X::onError);"),
    ("singleShot", "QTimer::singleShot(0, this, &ProgramUpdater::handlerDelayedInit);\n"
     "QTimer::singleShot(0, service, [service, project] { service->doUpdate(project); });"),
    ("disconnect a receiver", "worker->disconnect(receiver);"),
    ("the socket call", {"platform/posix/case.cpp": "const bool bound = ::connect(fd, reinterpret_cast<const sockaddr *>"
                         "(&addr), length) == 0;\nreturn ::connect(fd, address, length);"}),
    ("comments that mention it",
     '// QMetaObject::invokeMethod(m_ping, "toStop") would fail at run time\n'
     "/* connect(a, SIGNAL(x()), b, SLOT(y()));\n   indexOfMethod, ## */\nint x = 1; // SIGNAL(x) \\\n"
     "   invokeMethod(name)\nint y = 2; // a blank after the backslash \\ \n   invokeMethod(name)"),
    ("strings that mention it", 'qDebug() << "QMetaObject::invokeMethod(m_ping, \\"toStop\\")" << "SIGNAL(pressed())"\n'
     '         << R"(indexOfMethod(", "1toStop()"))" << "connect(" << \'"\';'),
    ("texts with digits and brackets", 'm_text = QStringLiteral("1 (of 3)") + QStringLiteral("2.1 (%1)") + u"1920x1080 (16:9)";'),
    ("an error message", "#error use connect with member pointers, not SIGNAL"),
    ("the class name", 'if (qstrcmp(device->metaObject()->className(), "QFile") == 0)'),
    ("std::invoke", "std::invoke(callback, value);"),
    ("names that only begin alike", "socket.connectToServer(name);\ninvokeMethodLater(name);\nsingleShots(name);"),
    ("includes", '#include "HostSettings.h"\n#include <sys/socket.h>\n#include <QMetaObject>\n#include "common/internal.h"'),
    ("digit separators", "constexpr int limit = 1'000; const char *text = \"x\";"),
    ("the suites", {"tests/calls/tst_case.cpp": 'QMetaObject::invokeMethod(obj, "toStop");\n'
                    'connect(a, SIGNAL(x()), b, SLOT(y()));'}),
]


def run_guard(rows):
    """The guard on one tree that holds every row, each below a folder of its
    own: its exit code and, per row, the "path:line"s it refused."""
    with tempfile.TemporaryDirectory() as root:
        for number, (_, source, *_) in enumerate(rows):
            for name, text in as_files(source).items():
                top, rest = name.split("/", 1)
                path = pathlib.Path(root, top, f"row{number}", rest)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text + "\n", encoding="utf-8")
        result = subprocess.run([sys.executable, GUARD, root], capture_output=True, text=True)
    found = [set() for _ in rows]
    for line in result.stdout.splitlines():
        place = line.split(": ", 1)[0]
        top, row, rest = place.split("/", 2)
        found[int(row[len("row"):])].add(f"{top}/{rest}")
    return result.returncode, found, result.stdout


def as_files(source):
    return source if isinstance(source, dict) else {CASE: source}


def as_places(lines):
    return {line if isinstance(line, str) else f"{CASE}:{line}" for line in lines}


class StringCalls(unittest.TestCase):
    def test_refused(self):
        code, found, output = run_guard(REFUSED)
        self.assertEqual(code, 1, output)
        for (name, _, lines), refused in zip(REFUSED, found):
            with self.subTest(name):
                self.assertEqual(refused, as_places(lines), output)

    def test_passed(self):
        code, found, output = run_guard(PASSED)
        for (name, _), refused in zip(PASSED, found):
            with self.subTest(name):
                self.assertEqual(refused, set(), output)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    GUARD = sys.argv.pop(1)
    unittest.main()
