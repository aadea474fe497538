// A small valid PDF for the transcoding tests, native and Windows alike:
// |pages| pages of 400 x 300 points, each with a red bar as wide as its
// number, so every page renders to a different image.
#ifndef LOCALCLOUD_TEST_TEST_PDF_H_
#define LOCALCLOUD_TEST_TEST_PDF_H_

#include <cstdio>
#include <string>
#include <vector>

namespace localcloud_test {

inline std::string MakeTestPdf(int pages) {
  std::vector<std::string> objects;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    const std::string draw = "1 0 0 rg 20 100 " + std::to_string(60 * (i + 1)) + " 100 re f";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents " +
                      std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof(line), "%010u 00000 n \n", static_cast<unsigned>(offset));
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace localcloud_test

#endif  // LOCALCLOUD_TEST_TEST_PDF_H_
