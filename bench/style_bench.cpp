// Styling a window of 100 controls with the shipped demo style, and our VBScript interpreter
// against JScript on the same loops: arithmetic with string building, pure arithmetic, and
// reading and writing a host object's property. JScript runs twice: in the style host (its
// sandbox and bounds) and in a plain QJSEngine, so that the ratios say what the host costs.
// The languages take turns within each loop, so that a busy machine slows them alike.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QLabel>
#include <QPushButton>
#include <cstdio>

#include "platform/Prompts.h"
#include "questral/script/Dispatch.h"
#include "questral/script/ScriptHost.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/ModStyle.h"

using namespace questral;

namespace {

const char* kVbsLoop =
    "Function Work()\n"
    "  n = 0 : s = \"\"\n"
    "  For i = 1 To 1000000\n"
    "    n = (n + i * 3) Mod 1000003\n"
    "    s = s & \"x\"\n"
    "    If Len(s) > 64 Then s = \"\"\n"
    "  Next\n"
    "  Work = n + Len(s)\n"
    "End Function\n";

const char* kJsLoop =
    "function Work() {\n"
    "  var n = 0, s = '';\n"
    "  for (var i = 1; i <= 1000000; i++) {\n"
    "    n = (n + i * 3) % 1000003;\n"
    "    s = s + 'x';\n"
    "    if (s.length > 64) s = '';\n"
    "  }\n"
    "  return n + s.length;\n"
    "}\n";

const char* kVbsSum =
    "Function Work()\n"
    "  n = 0\n"
    "  For i = 1 To 10000000\n"
    "    n = n + i\n"
    "  Next\n"
    "  Work = n\n"
    "End Function\n";

const char* kJsSum =
    "function Work() {\n"
    "  var n = 0;\n"
    "  for (var i = 1; i <= 10000000; i++) n = n + i;\n"
    "  return n;\n"
    "}\n";

const char* kVbsProperty =
    "Function Work()\n"
    "  For i = 1 To 200000\n"
    "    Box.Left = Box.Left + 1\n"
    "  Next\n"
    "  Work = Box.Left\n"
    "End Function\n";

const char* kJsProperty =
    "function Work() {\n"
    "  for (var i = 1; i <= 200000; i++) Box.Left = Box.Left + 1;\n"
    "  return Box.Left;\n"
    "}\n";

}  // namespace

// A host object with one property, as a style's controls have many.
class BenchBox : public script::ScriptObject {
    Q_OBJECT
    Q_PROPERTY(int Left MEMBER left)
public:
    int left = 0;
};

namespace {

// One loop in one engine, set up once and run as often as asked: its best time.
class Loop {
public:
    Loop(const char* language, const char* code) : language_(language) {
        host_.setLanguage(language);
        host_.setTimeout(std::chrono::milliseconds(600000));
        host_.addObject("Box", &box_);
        host_.addCode(code);
    }
    double run() {
        QElapsedTimer t;
        t.start();
        const QVariant v = host_.eval("Work()");
        best_ = std::min(best_, t.nsecsElapsed() / 1e6);
        if (v.toLongLong() == 0)
            std::fprintf(stderr, "%s loop failed: %s\n", language_,
                         host_.error().description.c_str());
        return best_;
    }
    double best() const { return best_; }

private:
    const char* language_;
    BenchBox box_;
    script::ScriptHost host_;
    double best_ = 1e99;
};

// The same JScript in QJSEngine as it comes: the object itself, no sandbox, no bounds.
class PlainLoop {
public:
    explicit PlainLoop(const char* code) {
        QJSEngine::setObjectOwnership(&box_, QJSEngine::CppOwnership);
        engine_.globalObject().setProperty("Box", engine_.newQObject(&box_));
        engine_.evaluate(QString::fromLatin1(code));
    }
    double run() {
        QElapsedTimer t;
        t.start();
        const QJSValue v = engine_.evaluate("Work()");
        best_ = std::min(best_, t.nsecsElapsed() / 1e6);
        if (v.toNumber() == 0)
            std::fprintf(stderr, "plain loop failed: %s\n", qPrintable(v.toString()));
        return best_;
    }
    double best() const { return best_; }

private:
    BenchBox box_;
    QJSEngine engine_;
    double best_ = 1e99;
};

double runLoop(const char* language, const char* code) {
    Loop loop(language, code);
    for (int k = 0; k < 3; ++k) loop.run();
    return loop.best();
}

void BM_VbsLoop(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(runLoop("vbscript", kVbsLoop));
}
BENCHMARK(BM_VbsLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StyleHundredControls(benchmark::State& state) {
    platform::TerminalPrompts prompts;
    style::StyleSession styles(prompts);
    styles.LoadStyleFile(QARN_STYLES_DIR "/demo.stl");
    styles.CurrentStyle->sSystem->player = [](const QByteArray&, int) {};
    QWidget w;
    w.setObjectName("frmbench");
    w.resize(800, 600);
    for (int i = 0; i < 100; ++i) {
        QWidget* c =
            i % 2 ? static_cast<QWidget*>(new QPushButton("Button", &w)) : new QLabel("Label", &w);
        c->setObjectName(QString("Control%1").arg(i));
        c->setGeometry((i % 10) * 80, (i / 10) * 60, 75, 25);
    }
    for (auto _ : state) styles.ApplyFormStyle(&w);
    styles.UnloadStyle();
}
BENCHMARK(BM_StyleHundredControls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const struct {
        const char* name;
        const char* vbs;
        const char* js;
        double target;  // JScript in the host at most this many times VBScript's time; 0: none
    } loops[] = {
        {"1,000,000 steps of arithmetic and string building", kVbsLoop, kJsLoop, 0},
        {"10,000,000 additions", kVbsSum, kJsSum, 0},
        {"200,000 property reads and writes", kVbsProperty, kJsProperty, 3},
    };
    for (const auto& loop : loops) {
        Loop vbs("vbscript", loop.vbs), js("jscript", loop.js);
        PlainLoop plain(loop.js);
        for (int round = 0; round < 5; ++round) {
            vbs.run();
            js.run();
            plain.run();
        }
        std::printf(
            "%s: VBScript %.1f ms, JScript %.1f ms in the style host, %.1f ms in plain "
            "QJSEngine\n",
            loop.name, vbs.best(), js.best(), plain.best());
        std::printf(
            "  VBScript / plain QJSEngine %.2fx (target: within 10x); JScript host / plain "
            "%.2fx; JScript host / VBScript %.2fx",
            vbs.best() / plain.best(), js.best() / plain.best(), js.best() / vbs.best());
        if (loop.target > 0) std::printf(" (target: at most %.0fx)", loop.target);
        std::printf("\n");
    }
    return 0;
}

#include "style_bench.moc"
