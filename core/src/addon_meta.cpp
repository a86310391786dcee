#include "json_fields.hpp"
#include "tw/core/addons.hpp"

namespace tw::core {
namespace {

using detail::FieldReader;

bool decode_file(const json::Value& v, std::string pointer, const json::Positions* pos, MetaPackageFile& out,
                 std::string& error) {
  FieldReader r(v, std::move(pointer), pos, error);
  return r.string("name", out.name) && r.string("filePath", out.filePath) && r.u64("size", out.size) &&
         r.u64("downloadedSize", out.downloadedSize) && r.boolean("isDownloaded", out.isDownloaded) &&
         r.boolean("isCorrupted", out.isCorrupted);
}

bool decode_package(const json::Value& v, std::string pointer, const json::Positions* pos, MetaPackage& out,
                    std::string& error) {
  FieldReader r(v, std::move(pointer), pos, error);
  return r.u64("totalSize", out.totalSize) && r.objects("files", [&](const json::Value& e, std::string p) {
    return decode_file(e, std::move(p), pos, out.files.emplace_back(), error);
  });
}

bool decode_dependency(const json::Value& v, std::string pointer, const json::Positions* pos, MetaDependency& out,
                       std::string& error) {
  FieldReader r(v, std::move(pointer), pos, error);
  return r.string("assetId", out.assetId) && r.string("assetName", out.assetName) &&
         r.string("version", out.version);
}

bool decode_version(const json::Value& v, std::string pointer, const json::Positions* pos, MetaVersion& out,
                    std::string& error) {
  FieldReader r(v, std::move(pointer), pos, error);
  return r.string("version", out.version) && r.boolean("corrupted", out.corrupted) &&
         r.objects("dependencies",
                   [&](const json::Value& e, std::string p) {
                     return decode_dependency(e, std::move(p), pos, out.dependencies.emplace_back(), error);
                   }) &&
         r.object("package", false, [&](const json::Value& e, std::string p) {
           return decode_package(e, std::move(p), pos, out.package, error);
         });
}

bool decode_inner(const json::Value& v, std::string pointer, const json::Positions* pos, MetaInner& out,
                  std::string& error) {
  FieldReader r(v, std::move(pointer), pos, error);
  return r.string("id", out.id) && r.string("name", out.name) && r.nullable_string("summary", out.summary) &&
         r.objects("versions",
                   [&](const json::Value& e, std::string p) {
                     return decode_version(e, std::move(p), pos, out.versions.emplace_back(), error);
                   }) &&
         r.u64("selectedRev", out.selectedRev);
}

}  // namespace

std::expected<AddonMeta, std::string> parse_addon_meta(std::string_view bytes) {
  return detail::parse_document<AddonMeta>(
      bytes, [](const json::Value& root, const json::Positions* pos, AddonMeta& out, std::string& error) {
        FieldReader r(root, "", pos, error);
        return r.object("meta", false, [&](const json::Value& e, std::string p) {
          return decode_inner(e, std::move(p), pos, out.meta, error);
        });
      });
}

}  // namespace tw::core
