/*
 * Looks up the display text for a number in a tab-separated table compiled in as a Qt resource,
 * and parses the table once, on first use. Each line is a number, a tab, then the text. Lines with
 * no tab, a tab in the first column, or a non-numeric number are skipped. A later line with the
 * same number replaces an earlier one.
 */
#include "core/text_table.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTexts, "belvane.texts")

namespace belvane {
namespace {

QHash<int, QString> loadTable() {
  QHash<int, QString> table;
  QFile file(QStringLiteral(":/belvane/text_table.tsv"));
  if (!file.open(QIODevice::ReadOnly)) {
    qCCritical(lcTexts) << "text table resource missing:" << file.errorString();
    return table;
  }
  const QString all = QString::fromUtf8(file.readAll());
  for (const QString& line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    // -1 (no tab) and 0 (empty number) are both skipped.
    if (tab <= 0) continue;
    bool ok = false;
    const int number = line.left(tab).toInt(&ok);
    if (ok) table.insert(number, line.mid(tab + 1));
  }
  return table;
}

}  // namespace

QString LoadText(int number) {
  // Loaded once, on the first call. If the resource is missing, the table stays empty and every
  // lookup warns and returns an empty text.
  static const QHash<int, QString> table = loadTable();
  const auto it = table.constFind(number);
  if (it == table.constEnd()) {
    qCWarning(lcTexts) << "no text number" << number;
    return {};
  }
  return *it;
}

}  // namespace belvane
