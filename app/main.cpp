// The Vaulder client program.
#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Vaulder");
  return 0;
}
