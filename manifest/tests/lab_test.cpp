// The lab reads the manifests written here: each form is compiled into a
// logic, deployed and invoked in the built vornel.
#include <gtest/gtest.h>

#include <string>

#include "cmd/vornel/core/tests/labdir.h"
#include "manifest/tests/fixture.h"
#include "manifest/text_forms.h"
#include "support/tests/run_program.h"

namespace manifest {
namespace {

class LabRoundTrip : public vornel::core::testing::ScratchDir {
 protected:
  support::testing::Ran vornel(const std::vector<std::string>& args) const {
    return support::testing::RunProgram(VORNEL_BIN, args, root_);
  }
};

TEST_F(LabRoundTrip, VaultInEveryFormat) {
  const auto built = testing::vault().build(BinFormat::BIN);
  ASSERT_TRUE(built.has_value());
  ASSERT_EQ(vornel({"init", "-e", "D"}).out, "successfully initialized Vornel directory at 'D'\n");
  for (const ManifestFormat format : {ManifestFormat::JSON, ManifestFormat::YAML, ManifestFormat::ZUNA}) {
    const std::string logic = std::string("V") + std::string(manifest_format_name(format));
    const std::string file = "vault." + std::string(manifest_format_text(format));
    write(path(file), manifest_file_bytes(*built, format));
    write(path("f.logic"), "register u\nset designated.sender u\ncompile " + logic + " from manifest(\"" + file +
                               "\")\ndeploy " + logic + ".Init!()\ninvoke " + logic + ".Cap(v: 9)\n");
    const auto ran = vornel({"run", "f.logic", "-e", "D"});
    EXPECT_NE(ran.out.find("logic '" + logic + "' ["), std::string::npos) << ran.out;
    // Cap reaches clamp through pointer 3, its element.
    EXPECT_NE(ran.out.find("Execution Outputs ||| c: 9 "), std::string::npos) << ran.out;
  }
}

}  // namespace
}  // namespace manifest
