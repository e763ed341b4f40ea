// The list control under load: filling it the way the main window does, painting one viewport
// of a long list, and changing a large selection. Targets: fill under 30 ms for 10,000 rows,
// a 600-pixel paint under 3 ms whatever the row count, selection changes O(k log k) or better.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <string>

#include "questral/ui/ListPainter.h"
#include "questral/ui/McListBox.h"
#include "questral/ui/McListModel.h"

using namespace questral::ui;

namespace {

QString mapName(int i) {
    return QStringLiteral("Map number %1 of the big list.bms").arg(i * 7919 % 10007);
}

// Clear + 10,000 AddItem + Refresh on the real widget, sorted or not.
void BM_ClearAddRefresh(benchmark::State& state) {
    McListBox list;
    list.resize(300, 600);
    list.setSortOrder(static_cast<int>(state.range(0)));
    std::vector<QString> names;
    for (int i = 0; i < 10000; ++i) names.push_back(mapName(i));
    for (auto _ : state) {
        list.Clear();
        for (int i = 0; i < 10000; ++i)
            list.AddItem(names[static_cast<std::size_t>(i)], -1, 0, false, i);
        list.Refresh();
    }
    if (list.ListCount() != 10000) state.SkipWithError("rows lost");
}
BENCHMARK(BM_ClearAddRefresh)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond);

// One repaint of a 600-pixel viewport, scrolled to the middle of the list.
void BM_PaintViewport(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    McListModel m;
    for (int i = 0; i < rows; ++i) m.AddItem(mapName(i).toStdString(), -1, -1, i % 5 == 0);
    m.Refresh(600);
    m.setTop(rows / 2);
    m.setMultiSelect(true);
    m.press(rows / 2 + 3, 1, false, false);
    m.press(rows / 2 + 9, 1, false, true);
    ListLook look;
    look.GridLines = true;
    look.BackGradient = 5;
    QImage img(300, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        PaintList(img, m, look, nullptr, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintViewport)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A Ctrl-click toggling one row in and out of a selection of k rows.
void BM_CtrlToggle(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    McListModel m;
    for (int i = 0; i < 2 * k + 2; ++i) m.AddItem("r");
    m.Refresh(600);
    m.setMultiSelect(true);
    for (int i = 0; i < k; ++i) m.press(2 * i, 1, true, false);
    for (auto _ : state) {
        m.press(k, 1, true, false);
        m.press(k, 1, true, false);
    }
    state.SetComplexityN(k);
}
BENCHMARK(BM_CtrlToggle)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// A Shift-click selecting a range of k rows.
void BM_ShiftRange(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    McListModel m;
    for (int i = 0; i < k; ++i) m.AddItem("r");
    m.Refresh(600);
    m.setMultiSelect(true);
    m.press(0, 1, false, false);
    for (auto _ : state) {
        m.press(k - 1, 1, false, true);
        m.press(k / 2, 1, false, true);
    }
    state.SetComplexityN(k);
}
BENCHMARK(BM_ShiftRange)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
