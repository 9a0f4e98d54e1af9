// The lab reads the manifests written here: each form is compiled into a
// logic, deployed and invoked in the built vornel.
#include <gtest/gtest.h>

#include <string>

#include "cmd/vornel/core/tests/labdir.h"
#include "cmd/vornel/lab/tests/lab_runs.h"
#include "manifest/tests/fixture.h"
#include "manifest/text_forms.h"

namespace manifest {
namespace {

using vornel::lab::testing::InitLab;
using vornel::lab::testing::RunFormula;

using LabRoundTrip = vornel::core::testing::ScratchDir;

TEST_F(LabRoundTrip, VaultInEveryFormat) {
  const auto built = testing::vault().build(BinFormat::BIN);
  ASSERT_TRUE(built.has_value());
  ASSERT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
  for (const ManifestFormat format : {ManifestFormat::JSON, ManifestFormat::YAML, ManifestFormat::ZUNA}) {
    const std::string logic = std::string("V") + std::string(manifest_format_name(format));
    const std::string file = "vault." + std::string(manifest_format_text(format));
    write(path(file), manifest_file_bytes(*built, format));
    const auto ran = RunFormula(root_, "register u\nset designated.sender u\ncompile " + logic + " from manifest(\"" +
                                           file + "\")\ndeploy " + logic + ".Init!()\ninvoke " + logic +
                                           ".Cap(v: 9)\n");
    EXPECT_NE(ran.out.find("logic '" + logic + "' ["), std::string::npos) << ran.out;
    // Cap reaches clamp through pointer 3, its element.
    EXPECT_NE(ran.out.find("Execution Outputs ||| c: 9 "), std::string::npos) << ran.out;
  }
}

}  // namespace
}  // namespace manifest
