// The page that shows a received or sent location on a map: the program's
// template "res\web\map_marker.html" with its three "%s" placeholders filled
// (title, description, coordinates), written to the user's data folder and
// opened in the browser.
#ifndef MODULE_SERVICE_LOCATION_MAP_H_
#define MODULE_SERVICE_LOCATION_MAP_H_

#include <string>

namespace vel_comp {

// Text safe inside HTML element content and quoted attribute values: & < > "
// and ' become character references.
std::string EscapeHtml(const std::string& text);

// |page_template| with its first three "%s" replaced in order by the three
// texts, HTML-escaped. Nothing else of the template changes (a "%" of a
// style rule stays); a placeholder without a text becomes empty.
std::string FillLocationMapPage(const std::string& page_template, const std::string& title,
                                const std::string& description, const std::string& coordinates);

// Runs on the misc thread (2). When |description| is empty and |title| has
// a blank after its first character, the title is split there. Nothing
// opens when the template cannot be read or the page cannot be written.
void OpenLocationMap(const std::string& title, const std::string& description,
                     const std::string& coordinates);

}  // namespace vel_comp

#endif  // MODULE_SERVICE_LOCATION_MAP_H_
