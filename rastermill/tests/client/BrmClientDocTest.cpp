#include "client/BrmClientDoc.h"

#include <gtest/gtest.h>

TEST(BrmClientDoc, NewDocumentIsEmpty)
{
    BrmClientDoc doc;
    EXPECT_EQ(doc.path(), nullptr);
    EXPECT_FALSE(doc.image());
    EXPECT_FALSE(doc.readOnly());
    EXPECT_EQ(doc.GetTileSize(), 0);
}
