// GoogleTest entry point with one QApplication for the whole program.
#include <host/types.h>

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    morvela::register_meta_types();
    return RUN_ALL_TESTS();
}
