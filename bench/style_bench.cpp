// Styling a window of 100 controls with the shipped demo style, and our VBScript interpreter
// against QJSEngine on the same loops: arithmetic with string building, pure arithmetic, and
// reading and writing a host object's property.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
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

double runLoop(const char* language, const char* code) {
    BenchBox box;
    script::ScriptHost host;
    host.setLanguage(language);
    host.setTimeout(std::chrono::milliseconds(600000));
    host.addObject("Box", &box);
    host.addCode(code);
    double best = 1e99;
    for (int k = 0; k < 3; ++k) {
        QElapsedTimer t;
        t.start();
        const QVariant v = host.eval("Work()");
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (v.toLongLong() == 0)
            std::fprintf(stderr, "%s loop failed: %s\n", language,
                         host.error().description.c_str());
    }
    return best;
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
    } loops[] = {
        {"1,000,000 steps of arithmetic and string building", kVbsLoop, kJsLoop},
        {"10,000,000 additions", kVbsSum, kJsSum},
        {"200,000 property reads and writes", kVbsProperty, kJsProperty},
    };
    for (const auto& loop : loops) {
        const double vbs = runLoop("vbscript", loop.vbs);
        const double js = runLoop("jscript", loop.js);
        std::printf(
            "%s: VBScript %.1f ms, JScript (QJSEngine) %.1f ms, ratio %.2fx (target: within "
            "10x)\n",
            loop.name, vbs, js, vbs / js);
    }
    return 0;
}

#include "style_bench.moc"
