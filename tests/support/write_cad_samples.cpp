// Writes the tests' sample CAD files into a folder, for the Python tests:
//   write_cad_samples DIR  ->  DIR/assembly.step, DIR/part.brep, DIR/part.iges
#include "cad_samples.h"

#include <QDir>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_cad_samples DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    namespace samples = morvela::testing::cad_samples;
    try {
        samples::write_assembly_step(dir.filePath(QStringLiteral("assembly.step")));
        samples::write_part_brep(dir.filePath(QStringLiteral("part.brep")));
        samples::write_part_iges(dir.filePath(QStringLiteral("part.iges")));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "write_cad_samples: %s\n", failure.what());
        return 1;
    }
    return 0;
}
