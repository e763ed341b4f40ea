// The interpreter against a table of cases written from the language reference: each row of
// vbs_reference.txt is a snippet and what the reference runtime gives for it.
//
// A row is "snippet => expected". A snippet is an expression, or, after "|", statements that
// leave their result in r (declared before them). "\n" in a snippet is a line break. The expected
// text is "TypeName:CStr of the value", "Null:" for Null, or "#number" for an error.

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTextStream>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/script/ScriptHost.h"

namespace questral::script {
namespace {

QString unescape(QString s) {
    s.replace(QLatin1String("\\n"), QLatin1String("\n"));
    s.replace(QLatin1String("\\t"), QLatin1String("\t"));
    s.replace(QLatin1String("\\r"), QLatin1String("\r"));
    return s;
}

const char* kShow =
    "\nIf IsNull(r) Then\n s__ = \"Null:\"\nElse\n s__ = TypeName(r) & \":\" & CStr(r)\nEnd If\n";

// What the snippet gives, in the table's notation. Each row has a host of its own.
std::string Outcome(const QString& snippet) {
    platform::FakePrompts prompts;
    ScriptHost host;
    host.setUi({&prompts, true});
    std::string code;
    if (snippet.startsWith(QLatin1Char('|'))) {
        code = "Dim r\n" + unescape(snippet.mid(1)).toStdString() + kShow;
    } else {
        code = "Dim r\nSub Probe__()\nr = " + unescape(snippet).toStdString() +
               "\nEnd Sub\nProbe__" + kShow;
    }
    if (!host.addCode(code)) return "#" + std::to_string(host.error().number);
    return host.eval("s__").toString().toStdString();
}

struct Row {
    int line;
    QString snippet, expected;
};

std::vector<Row> ReadTable() {
    std::vector<Row> rows;
    QFile file(QStringLiteral(QARN_VBS_REFERENCE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int line = 0;
    while (!in.atEnd()) {
        const QString text = in.readLine();
        ++line;
        // "# " starts a comment; "#1/15/2024#" is a date literal.
        if (text.trimmed().isEmpty() || text.startsWith(QLatin1String("# ")) ||
            text == QLatin1String("#"))
            continue;
        const qsizetype at = text.lastIndexOf(QLatin1String(" => "));
        rows.push_back({line, at < 0 ? text : text.left(at).trimmed(),
                        at < 0 ? QString() : unescape(text.mid(at + 4).trimmed())});
    }
    return rows;
}

TEST(VbsReference, EveryRowGivesTheReferenceResult) {
    // Numbers and dates are shown the way the reference shows them on an English (US) desktop.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::vector<Row> rows = ReadTable();
    ASSERT_FALSE(rows.empty()) << "cannot read " << QARN_VBS_REFERENCE;
    for (const Row& row : rows) {
        EXPECT_EQ(Outcome(row.snippet), row.expected.toStdString())
            << "vbs_reference.txt:" << row.line << ": " << row.snippet.toStdString();
    }
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace questral::script
