// The program: the main window and its start-up, nothing more.

#include "formmain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vrk12"));
    TForm1 window;
    window.FormCreate();
    window.show();
    window.CommandString(QApplication::arguments().mid(1));
    return QApplication::exec();
}
