#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Writes a synthetic study project into `folder`: "model.m", "annotations.xml"
// and `fileCount` Java sources of about 150 lines each, 50 to a folder, with a
// few annotated fragments per file.
namespace SyntheticProject {

constexpr int featureCount = 20;
constexpr int filesPerFolder = 50;
constexpr int methodsPerFile = 12;

inline QString sourceText(int fileIndex)
{
    QString text;
    QTextStream out(&text);
    out << "package pkg" << fileIndex / filesPerFolder << ";\n\n";
    out << "import java.util.List;\nimport java.util.ArrayList;\n\n";
    out << "public class Class" << fileIndex << " {\n";
    out << "    private final List<String> items = new ArrayList<>();\n";
    out << "    private int counter = " << fileIndex << ";\n\n";
    for (int m = 0; m < methodsPerFile; ++m) {
        out << "    /** Computes value " << m << " of the item list. */\n";
        out << "    public int getValue" << m << "(int offset) {\n";
        out << "        int result = counter + offset * " << m + 1 << ";\n";
        out << "        for (String item : items) {\n";
        out << "            result += item.length() % " << m + 3 << ";\n";
        out << "        }\n";
        out << "        if (result > " << 1000 + m << ") {\n";
        out << "            counter = 0;\n";
        out << "        }\n";
        out << "        return result;\n";
        out << "    }\n\n";
    }
    out << "}\n";
    return text;
}

inline bool write(const QString& folder, int fileCount)
{
    QDir dir(folder);
    QStringList features;
    for (int f = 0; f < featureCount; ++f)
        features << QStringLiteral("Feature%1").arg(f);

    QFile model(dir.filePath("model.m"));
    if (!model.open(QIODevice::WriteOnly))
        return false;
    model.write(("Root:" + features.join('|') + ";\n").toLatin1());
    model.close();

    QString xml;
    QTextStream annotations(&xml);
    annotations << "<project name=\"Synthetic\">\n";
    for (int i = 0; i < fileCount; ++i) {
        const QString folderName = QStringLiteral("pkg%1").arg(i / filesPerFolder);
        if (i % filesPerFolder == 0) {
            if (i > 0)
                annotations << "  </folder>\n";
            annotations << "  <folder name=\"" << folderName << "\">\n";
            if (!dir.mkpath(folderName))
                return false;
        }
        const QString fileName = QStringLiteral("Class%1.java").arg(i);
        const QString text = sourceText(i);
        QFile source(dir.filePath(folderName + '/' + fileName));
        if (!source.open(QIODevice::WriteOnly))
            return false;
        source.write(text.toLatin1());
        source.close();
        const int lines = text.count('\n');
        annotations << "    <file name=\"" << fileName << "\" length=\"" << lines << "\">\n";
        for (int k = 0; k < 3; ++k) {
            const int start = 10 + k * 40;
            annotations << "      <fragment startline=\"" << start << "\" endline=\"" << start + 12
                        << "\"><feature>" << features.at((i + k) % featureCount)
                        << "</feature></fragment>\n";
        }
        annotations << "    </file>\n";
    }
    if (fileCount > 0)
        annotations << "  </folder>\n";
    annotations << "</project>\n";
    annotations.flush();
    QFile annotationFile(dir.filePath("annotations.xml"));
    if (!annotationFile.open(QIODevice::WriteOnly))
        return false;
    annotationFile.write(xml.toUtf8());
    annotationFile.close();

    QFile questions(dir.filePath("questions.txt"));
    if (!questions.open(QIODevice::WriteOnly))
        return false;
    questions.close();
    return true;
}

} // namespace SyntheticProject
