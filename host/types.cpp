// Meta-type registration of the host's value types.
#include <host/types.h>

namespace morvela {

// Registers each value type, and the lists and optional built from them, under its
// namespace-qualified spelling, so Qt can carry them through queued signals and QVariant by that
// name.
void register_meta_types() {
    qRegisterMetaType<Vec3>("morvela::Vec3");
    qRegisterMetaType<Rgb>("morvela::Rgb");
    qRegisterMetaType<UV>("morvela::UV");
    qRegisterMetaType<ManagedShape>("morvela::ManagedShape");
    qRegisterMetaType<QList<Vec3>>("QList<morvela::Vec3>");
    qRegisterMetaType<QList<UV>>("QList<morvela::UV>");
    qRegisterMetaType<std::optional<QString>>("std::optional<QString>");
}

// Writes the three channels in order, for example "(255, 128, 0)".
QString color_text(const Rgb& color) {
    return QStringLiteral("(%1, %2, %3)").arg(color.r).arg(color.g).arg(color.b);
}

}  // namespace morvela
