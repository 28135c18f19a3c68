// The kept bodies of the page's data: one body for every ask while the model
// stands still, a new one (with what changed) after any change, each station
// its own, and a name no station could have made afresh each time.
#include "serve/reply_cache.h"

#include <gtest/gtest.h>

#include "serve/gzip_body.h"

namespace korvel {
namespace {

using Kind = ReplyCache::Kind;

TEST(ReplyCache, EachBodyIsMadeOncePerChangeOfTheModel) {
  for (const Kind kind : {Kind::state, Kind::picture}) {
    LiveModel model;
    ReplyCache cache(model);
    const auto first = cache.body(kind, "");
    EXPECT_EQ(cache.body(kind, ""), first);  // the same string, not made again
    model.warn("j.csv:9: damaged line skipped (bad smeter)");
    const auto after = cache.body(kind, "");
    EXPECT_NE(after, first);
    EXPECT_EQ(*after, kind == Kind::state ? model.state_json("") : model.picture_svg(""));
    EXPECT_NE(cache.body(kind, "other"), after);  // another station's body is its own
  }
}

TEST(ReplyCache, TheGzippedBodyIsMadeOncePerChangeBesideThePlainOne) {
  LiveModel model;
  ReplyCache cache(model);
  const auto plain = cache.body(Kind::picture, "");
  const auto packed = cache.body(Kind::picture, "", true);
  EXPECT_EQ(*packed, gzipped(*plain));
  EXPECT_EQ(cache.body(Kind::picture, "", true), packed);
  EXPECT_EQ(cache.body(Kind::picture, ""), plain);
  model.warn("j.csv:9: damaged line skipped (bad smeter)");
  EXPECT_EQ(*cache.body(Kind::picture, "", true), gzipped(model.picture_svg("")));
}

TEST(ReplyCache, TheStateAndThePictureAreKeptApart) {
  LiveModel model;
  ReplyCache cache(model);
  EXPECT_EQ(*cache.body(Kind::state, ""), model.state_json(""));
  EXPECT_EQ(*cache.body(Kind::picture, ""), model.picture_svg(""));
}

TEST(ReplyCache, ANameLongerThanAnyStationsIsMadeAfreshNotKept) {
  LiveModel model;
  ReplyCache cache(model);
  const std::string name(300, 'x');
  const auto first = cache.body(Kind::state, name);
  EXPECT_NE(cache.body(Kind::state, name), first);
  EXPECT_EQ(*cache.body(Kind::state, name), *first);
}

}  // namespace
}  // namespace korvel
