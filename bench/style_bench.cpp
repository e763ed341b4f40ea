// Styling a window of 100 controls with the shipped demo style, and our VBScript interpreter
// against JScript on the same loops: arithmetic with string building, pure arithmetic, and a
// window's Width read and written through its real widget, as a style does. JScript runs twice:
// in the style host (its sandbox and bounds) and in a plain QJSEngine, so that the ratios say what
// the host costs. The three take turns in each round (A B C, B C A, C A B...), every result is
// checked against the one the loop must give, and each figure is the median of its rounds.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJSEngine>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <map>

#include "bench/Turns.h"
#include "platform/Prompts.h"
#include "questral/script/ScriptHost.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/Facades.h"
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

double loopResult() {
    int64_t n = 0, length = 0;
    for (int64_t i = 1; i <= 1000000; ++i) {
        n = (n + i * 3) % 1000003;
        if (++length > 64) length = 0;
    }
    return double(n + length);
}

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

// The window's Width in twips: read and written through its facade, which moves the real widget
// (and keeps it on the screen) as a style's assignment does.
const char* kVbsWidth =
    "Function Work()\n"
    "  For i = 1 To 200000\n"
    "    Form1.Width = Form1.Width\n"
    "  Next\n"
    "  Work = Form1.Width\n"
    "End Function\n";

const char* kJsWidth =
    "function Work() {\n"
    "  for (var i = 1; i <= 200000; i++) Form1.Width = Form1.Width;\n"
    "  return Form1.Width;\n"
    "}\n";

constexpr int kFormWidth = 640;  // pixels

// The window the loops style, and the facade a style's script is handed for it.
struct BenchForm {
    QWidget window;
    style::ScriptFacades facades;
    QObject* facade;
    BenchForm() {
        window.setObjectName("frmbench");
        window.resize(kFormWidth, 480);
        auto* button = new QPushButton("Button", &window);
        button->setObjectName("Command1");
        facade = facades.facadeFor(&window);
    }
};

BenchForm& form() {
    static BenchForm f;
    return f;
}

// One loop in one engine, set up once and run as often as asked; its result each time.
class Loop {
public:
    Loop(const char* language, const char* code) {
        host_.setLanguage(language);
        host_.setTimeout(std::chrono::milliseconds(600000));
        host_.addObject("Form1", form().facade);
        host_.addCode(code);
    }
    double run() {
        const QVariant v = host_.eval("Work()");
        if (!v.isValid())
            std::fprintf(stderr, "loop failed: %s\n", host_.error().description.c_str());
        return v.toDouble();
    }

private:
    script::ScriptHost host_;
};

// The same JScript in QJSEngine as it comes: the facade itself, no sandbox, no bounds.
class PlainLoop {
public:
    explicit PlainLoop(const char* code) {
        QJSEngine::setObjectOwnership(form().facade, QJSEngine::CppOwnership);
        engine_.globalObject().setProperty("Form1", engine_.newQObject(form().facade));
        engine_.evaluate(QString::fromLatin1(code));
    }
    double run() {
        const QJSValue v = engine_.evaluate("Work()");
        if (v.isError()) std::fprintf(stderr, "plain loop failed: %s\n", qPrintable(v.toString()));
        return v.toNumber();
    }

private:
    QJSEngine engine_;
};

struct LoopSpec {
    const char* name;
    const char* vbs;
    const char* js;
    double (*expected)();
    double target;  // JScript in the host at most this many times VBScript's time; 0: none
};

const LoopSpec kLoops[] = {
    {"1,000,000 steps of arithmetic and string building", kVbsLoop, kJsLoop, loopResult, 0},
    {"10,000,000 additions", kVbsSum, kJsSum, [] { return 50000005000000.0; }, 0},
    {"200,000 reads and writes of a window's Width", kVbsWidth, kJsWidth,
     [] { return double(kFormWidth * style::kTwipsPerPixel); }, 3},
};

std::map<const LoopSpec*, std::vector<turns::Side>> gSides;

void BM_LanguagesInTurns(benchmark::State& state, const LoopSpec* spec) {
    Loop vbs("vbscript", spec->vbs), js("jscript", spec->js);
    PlainLoop plain(spec->js);
    const double expected = spec->expected();
    std::vector<turns::Side> sides = {
        {"VBScript", turns::timed([&] { return vbs.run() == expected; }), {}},
        {"JScript in the style host", turns::timed([&] { return js.run() == expected; }), {}},
        {"JScript in plain QJSEngine", turns::timed([&] { return plain.run() == expected; }), {}},
    };
    turns::take(state, sides);
    gSides[spec] = std::move(sides);
}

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
    for (const LoopSpec& spec : kLoops)
        benchmark::RegisterBenchmark((std::string("BM_LanguagesInTurns/") + spec.name).c_str(),
                                     BM_LanguagesInTurns, &spec)
            ->UseManualTime()
            ->Iterations(9)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const LoopSpec& spec : kLoops) {
        auto it = gSides.find(&spec);
        if (it == gSides.end() || it->second[0].samples.empty()) continue;
        const auto& sides = it->second;
        const double vbs = turns::medianSeconds(sides[0]) * 1e3,
                     js = turns::medianSeconds(sides[1]) * 1e3,
                     plain = turns::medianSeconds(sides[2]) * 1e3;
        std::printf(
            "%s (medians of %zu rounds in turns): VBScript %.1f ms, JScript %.1f ms in the style "
            "host, %.1f ms in plain QJSEngine\n",
            spec.name, sides[0].samples.size(), vbs, js, plain);
        std::printf(
            "  VBScript / plain QJSEngine %.2fx (target: within 10x); JScript host / plain "
            "%.2fx; JScript host / VBScript %.2fx",
            vbs / plain, js / plain, js / vbs);
        if (spec.target > 0)
            std::printf(" (target: at most %.0fx: %s)", spec.target,
                        js / vbs <= spec.target ? "met" : "NOT met");
        std::printf("\n");
    }
    return 0;
}
