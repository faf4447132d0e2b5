#pragma once
#include <QApplication>

// The one QApplication of the test program. It is made before the first test and destroyed
// after the last, still inside main(): destroyed among the static objects at exit, it would
// outlive parts of Qt it needs.
QApplication& qtApp();
