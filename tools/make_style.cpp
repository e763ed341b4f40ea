// Builds a style file (*.stl) from a folder of readable sources: every file is packed under its
// own name, except that an XPM picture is packed as a BMP and a ".tone" description
// ("hz=880", "ms=150") as the wave sound it describes.
//
//   make_style <source folder> <style file>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>

#include "questral/archives/ClsPFF.h"

namespace fs = std::filesystem;

namespace {

QByteArray bmpFromXpm(const fs::path& file) {
    // The format is named explicitly, so the file is read as XPM whatever its content looks like.
    QImage image(QString::fromStdString(file.string()), "XPM");
    if (image.isNull()) throw std::runtime_error("not a readable XPM picture: " + file.string());
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Converting to RGB888 first means the BMP is written as 24-bit colour with no alpha.
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return out;
}

QByteArray waveFromTone(const fs::path& file) {
    std::map<std::string, double> v{{"hz", 880}, {"ms", 150}, {"rate", 22050}, {"volume", 0.4}};
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + file.string());
    for (const QByteArray& line : f.readAll().split('\n')) {
        const auto parts = line.trimmed().split('=');
        if (parts.size() == 2) v[parts[0].trimmed().toStdString()] = parts[1].trimmed().toDouble();
    }
    const int rate = static_cast<int>(v["rate"]);
    // With the defaults: 22050 * 150 / 1000 = 3307.5, truncated to 3307 samples of 16-bit mono,
    // which is 6614 bytes.
    const int samples = static_cast<int>(rate * v["ms"] / 1000);
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        // A linear ramp over 10 ms at each end (220.5 samples at 22050 Hz): sample 0 is silent,
        // and full level runs from about sample 221 to 221 before the end.
        const double fade = std::min(1.0, std::min(i, samples - i) / (rate * 0.01));
        // The peak is 32767 * volume, about 13107 with the default 0.4.
        const auto s = static_cast<int16_t>(32767 * v["volume"] * fade *
                                            std::sin(2 * M_PI * v["hz"] * i / rate));
        qToLittleEndian<int16_t>(s, pcm.data() + 2 * i);
    }
    QByteArray out;
    auto u32 = [&](uint32_t x) {
        char b[4];
        qToLittleEndian<uint32_t>(x, b);
        out.append(b, 4);
    };
    auto u16 = [&](uint16_t x) {
        char b[2];
        qToLittleEndian<uint16_t>(x, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size counts everything after its own field: 36 header bytes plus the data, so the
    // whole file is 44 bytes plus the PCM.
    u32(static_cast<uint32_t>(36 + pcm.size()));
    out.append("WAVEfmt ");
    // fmt chunk of 16 bytes: format 1 (PCM), 1 channel, the rate, a byte rate of rate * 2 and a
    // block align of 2 for 16-bit mono, then 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out.append("data");
    u32(static_cast<uint32_t>(pcm.size()));
    out.append(pcm);
    return out;
}

QByteArray fileBytes(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + file.string());
    return f.readAll();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_style <source folder> <style file>\n";
        return 2;
    }
    try {
        std::vector<fs::path> files;
        // Only regular files at the top level are packed, and they are sorted so the pack order
        // does not depend on the directory's listing order.
        for (const auto& e : fs::directory_iterator(argv[1]))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        const fs::path target = argv[2];
        // Packing goes into "<style>.part" and is renamed at the end, so a failure partway never
        // touches an existing style file; the remove clears a leftover from an earlier failed run.
        const fs::path temp = target.string() + ".part";
        fs::remove(temp);
        questral::archives::ClsPFF pff;
        pff.NewPffFile(temp.string());
        for (const fs::path& file : files) {
            std::string name = file.filename().string();
            QByteArray bytes;
            // The extension test is case-sensitive, so "a.XPM" is packed unchanged.
            if (file.extension() == ".xpm") {
                bytes = bmpFromXpm(file);
                // For example, "button.xpm" is packed as "button.bmp".
                name = file.stem().string() + ".bmp";
            } else if (file.extension() == ".tone") {
                bytes = waveFromTone(file);
                name = file.stem().string() + ".wav";
            } else {
                bytes = fileBytes(file);
            }
            const auto packed =
                pff.PackFile(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size())),
                             name);
            // One file that will not pack stops the whole build, and the error names that file.
            if (!packed) throw std::runtime_error(name + ": " + packed.error().text);
        }
        if (const auto saved = pff.SavePffFile(); !saved)
            throw std::runtime_error(saved.error().text);
        fs::rename(temp, target);
    } catch (const std::exception& e) {
        std::cerr << "make_style: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
