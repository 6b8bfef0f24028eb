// Listing a large ISH text with the real library, as the program lists it now
// and as it listed before its calls could report progress and be stopped:
//   mode 0  on the window thread, no progress callback: the floor
//   mode 1  on the window thread, the callback of before: the window painted
//           every 100 ms from inside the call
//   mode 2  the program now: through library::RunLongCall, the call on a thread
//           of its own, the callback storing how far it got and reading the stop
//   mode 3  the same without a callback: what the callbacks themselves cost
// Run the modes side by side, interleaved (one command line):
//   list_call_bench --benchmark_enable_random_interleaving=true
//                   --benchmark_repetitions=21 --benchmark_report_aggregates_only=true
// or in rounds of one call of each mode, in an order that turns from round to
// round, with the median of each mode and of the ratios within a round:
//   list_call_bench --rounds=41
// LIST_BENCH_MIB (64) sets the size of the file the text is made from; the
// work folder is $TMPDIR, else /dev/shm, else /tmp.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/LongCall.h"

namespace {

using IshFn = std::int16_t (*)(std::uint32_t, const char*);
using FileListFn = std::int16_t (*)(const char*, char*, std::int32_t);
using ProgressFn = int (*)(std::uint64_t, std::uint64_t, void*);
using SetProgressFn = void (*)(ProgressFn, void*);

FileListFn gFileList = nullptr;
SetProgressFn gSetProgress = nullptr;
QByteArray gText;  // the path of the ISH text

// The binding's callback before: the window kept painting from inside the call.
QElapsedTimer gSinceRepaint;
int PaintingProgress(std::uint64_t, std::uint64_t, void*) {
    if (gSinceRepaint.isValid() && gSinceRepaint.elapsed() < 100) return 1;
    gSinceRepaint.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return 1;
}

// The binding's callback now.
int ProgramProgress(std::uint64_t done, std::uint64_t total, void*) {
    return library::ReportCallProgress(done, total) ? 1 : 0;
}

std::int16_t ListOnce() {
    char buffer[1024];
    return gFileList(gText.constData(), buffer, 1023);
}

constexpr int kModes = 4;

std::int16_t ListInMode(int mode) {
    gSetProgress(mode == 1 ? PaintingProgress : mode == 2 ? ProgramProgress : nullptr, nullptr);
    gSinceRepaint.invalidate();
    return mode >= 2 ? library::RunLongCall(library::CallJob::List, QString::fromLocal8Bit(gText), ListOnce)
                     : ListOnce();
}

void BM_ListCall(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (ListInMode(mode) != 0) state.SkipWithError("listing failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * QFile(QString::fromLocal8Bit(gText)).size());
}
BENCHMARK(BM_ListCall)->DenseRange(0, 3)->ArgName("mode")->Unit(benchmark::kMillisecond)->UseRealTime();

QString WorkFolder() {
    if (!qEnvironmentVariableIsEmpty("TMPDIR")) return qEnvironmentVariable("TMPDIR");
    if (QDir(QStringLiteral("/dev/shm")).exists() && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QStringLiteral("/dev/shm");
    return QStringLiteral("/tmp");
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Rounds(int rounds) {
    std::vector<double> ms[kModes];
    std::vector<double> ratios[kModes];
    for (int r = 0; r < rounds; ++r) {
        double t[kModes];
        for (int k = 0; k < kModes; ++k) {
            const int mode = (r + k) % kModes;
            QElapsedTimer timer;
            timer.start();
            if (ListInMode(mode) != 0) return 2;
            t[mode] = timer.nsecsElapsed() / 1e6;
        }
        for (int m = 0; m < kModes; ++m) {
            ms[m].push_back(t[m]);
            ratios[m].push_back(t[m] / t[1]);
        }
    }
    const char* names[kModes] = {"no callback", "before", "now", "now, no callback"};
    std::printf("%d rounds, text of %lld bytes\n", rounds, static_cast<long long>(QFile(QString::fromLocal8Bit(gText)).size()));
    std::printf("%-18s %10s %16s\n", "mode", "median ms", "ratio to before");
    for (int m = 0; m < kModes; ++m) std::printf("%d %-16s %10.1f %16.3f\n", m, names[m], Median(ms[m]), Median(ratios[m]));
    std::vector<double> callbacks;
    for (int r = 0; r < rounds; ++r) callbacks.push_back(ms[2][r] / ms[3][r]);
    std::printf("now with callback / now without: %.3f\n", Median(callbacks));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    void* lib = dlopen("libish32.so", RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "libish32.so: %s\n", dlerror());
        return 2;
    }
    auto ish = reinterpret_cast<IshFn>(dlsym(lib, "Ish"));
    gFileList = reinterpret_cast<FileListFn>(dlsym(lib, "IshFileList"));
    gSetProgress = reinterpret_cast<SetProgressFn>(dlsym(lib, "IshSetProgressCallback"));
    if (!ish || !gFileList || !gSetProgress) return 2;

    QTemporaryDir work(WorkFolder() + QStringLiteral("/list-call-bench.XXXXXX"));
    const qint64 mib = qEnvironmentVariableIntValue("LIST_BENCH_MIB") > 0 ? qEnvironmentVariableIntValue("LIST_BENCH_MIB") : 64;
    const QString source = work.filePath(QStringLiteral("data.bin"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 i = 0; i < mib; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            f.write(block);
        }
    }
    const QByteArray line = QFile::encodeName(source + QStringLiteral(" /n /m /s7"));
    if (ish(0, line.constData()) != 0) return 2;
    gText = QFile::encodeName(work.filePath(QStringLiteral("data.ish")));
    QFile::remove(source);

    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) return Rounds(std::max(1, std::atoi(argv[i] + 9)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gSetProgress(nullptr, nullptr);
    return 0;
}
