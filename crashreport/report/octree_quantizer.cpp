#include "crashreport/report/octree_quantizer.h"

#include <array>
#include <memory>

namespace crashtrap {

namespace {

constexpr int ColorBits = 8;
constexpr int MaxColors = 256;

struct TOctreeNode {
    bool IsLeaf = false;
    int PixelCount = 0;
    std::uint64_t Red = 0, Green = 0, Blue = 0;
    int PaletteIndex = 0;
    std::array<std::unique_ptr<TOctreeNode>, 8> Child;
    TOctreeNode *NextReducible = nullptr;
};

int ChildIndex(std::uint32_t rgb, int level)
{
    const int shift = 7 - level;
    return (((rgb >> 16 >> shift) & 1) << 2) | (((rgb >> 8 >> shift) & 1) << 1) | ((rgb >> shift) & 1);
}

class TOctree {
public:
    void AddColor(std::uint32_t rgb)
    {
        std::unique_ptr<TOctreeNode> *slot = &Root;
        for (int level = 0;; ++level) {
            if (!*slot)
                *slot = NewNode(level);
            TOctreeNode &node = **slot;
            if (node.IsLeaf) {
                ++node.PixelCount;
                node.Red += (rgb >> 16) & 0xFF;
                node.Green += (rgb >> 8) & 0xFF;
                node.Blue += rgb & 0xFF;
                break;
            }
            slot = &node.Child[ChildIndex(rgb, level)];
        }
        while (LeafCount > MaxColors)
            ReduceTree();
    }

    void BuildPalette(std::array<std::uint32_t, 256> &palette)
    {
        int next = 0;
        Number(Root.get(), palette, next);
    }

    int IndexOf(std::uint32_t rgb) const
    {
        const TOctreeNode *node = Root.get();
        for (int level = 0; node && !node->IsLeaf; ++level)
            node = node->Child[ChildIndex(rgb, level)].get();
        return node ? node->PaletteIndex : 0;
    }

private:
    std::unique_ptr<TOctreeNode> NewNode(int level)
    {
        auto node = std::make_unique<TOctreeNode>();
        node->IsLeaf = level == ColorBits;
        if (node->IsLeaf) {
            ++LeafCount;
        } else {
            node->NextReducible = Reducible[level];
            Reducible[level] = node.get();
        }
        return node;
    }

    // Merges the children of the newest node on the deepest level that has reducible nodes.
    void ReduceTree()
    {
        int level = ColorBits - 1;
        while (level > 0 && !Reducible[level])
            --level;
        TOctreeNode *node = Reducible[level];
        Reducible[level] = node->NextReducible;
        int children = 0;
        for (auto &child : node->Child) {
            if (!child)
                continue;
            node->Red += child->Red;
            node->Green += child->Green;
            node->Blue += child->Blue;
            node->PixelCount += child->PixelCount;
            child.reset();
            ++children;
        }
        node->IsLeaf = true;
        LeafCount -= children - 1;
    }

    void Number(TOctreeNode *node, std::array<std::uint32_t, 256> &palette, int &next)
    {
        if (!node)
            return;
        if (node->IsLeaf) {
            const auto n = static_cast<std::uint64_t>(node->PixelCount ? node->PixelCount : 1);
            palette[next] =
                static_cast<std::uint32_t>((node->Red / n) << 16 | (node->Green / n) << 8 | (node->Blue / n));
            node->PaletteIndex = next++;
            return;
        }
        for (auto &child : node->Child)
            Number(child.get(), palette, next);
    }

    std::unique_ptr<TOctreeNode> Root;
    std::array<TOctreeNode *, ColorBits> Reducible {};
    int LeafCount = 0;
};

} // namespace

TIndexedImage QuantizeImage(const TScreenshotImage &image)
{
    TOctree tree;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            tree.AddColor(image.At(x, y) & 0xFFFFFF);

    TIndexedImage result;
    result.Width = image.Width;
    result.Height = image.Height;
    result.RowWidth = image.RowWidth;
    tree.BuildPalette(result.Palette);
    result.Indices.assign(static_cast<std::size_t>(image.RowWidth) * image.Height, 0);
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            result.Indices[static_cast<std::size_t>(y) * image.RowWidth + x] =
                static_cast<std::uint8_t>(tree.IndexOf(image.At(x, y) & 0xFFFFFF));
    return result;
}

} // namespace crashtrap
